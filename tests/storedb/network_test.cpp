// Network settings, dial-up and the reachability probe, on fakes with no real time passing,
// and the probe once more on real loopback listeners.

#include "storedb/network.h"

#include "fakes.h"
#include "loopback_listener.h"
#include "qt_application.h"
#include "web_stand_ins.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <ctime>

namespace {

using namespace std::chrono_literals;

// Both failing dial tests expect DialSet to log this line when the line never comes up.
const QString kDialFailedLine =
    QStringLiteral("devodiv(DialSet):接続できませんでした(Wavepost.exe)");

class Network : public testing::Test {
protected:
    // Fakes advance ticks instead of sleeping, so the time since the clock's epoch is exact and
    // can be compared with whole durations.
    std::chrono::steady_clock::duration elapsed() const {
        return fp.clock.ticks - std::chrono::steady_clock::time_point{};
    }

    WebStandIns folders;
    FakePlatform fp;
    Platform p = fp.platform(folders.frontRoot(), folders.programFolder());
    // The session that Init fills and that the dial and probe functions read.
    StoreSession s;
};

// Section and key names match in any case, and values lose their surrounding blanks. A missing
// second address falls back to kDefaultWebAddress. The DialObject set beforehand is replaced by
// the fake platform's dial-up.
TEST_F(Network, InitReadsTheSettingsWithProfileRulesAndMakesANewDialUp) {
    WebStandIns::writeIni(folders.frontRoot() + QStringLiteral("/Wavepost/WavepostPro.ini"),
                          QStringLiteral("[network]\n conkind = 1 \nCONDIAL=  店舗回線  \n"
                                         "[SqlServer]\nAddress=ninsyo1.example\n"));
    s.DialObject = std::make_shared<FakeDialUp>();

    EXPECT_EQ(Init(s, p), InitResult::Done);
    EXPECT_EQ(s.ConKindSetting, ConnectionKind::DialUp);
    EXPECT_EQ(s.ConDialEntry, QStringLiteral("店舗回線"));
    EXPECT_EQ(s.WebAddress1, QStringLiteral("ninsyo1.example"));
    EXPECT_EQ(s.WebAddress2, kDefaultWebAddress);
    EXPECT_EQ(s.DialObject, fp.dialUp);
    EXPECT_TRUE(folders.logLines().isEmpty());
}

// ConKindSetting is preset to DialUp to show that Init resets it to a permanent line when there is
// no settings file, instead of keeping the old value.
TEST_F(Network, InitWithoutTheSettingsFileTakesTheDefaults) {
    s.ConKindSetting = ConnectionKind::DialUp;
    EXPECT_EQ(Init(s, p), InitResult::Done);
    EXPECT_EQ(s.ConKindSetting, ConnectionKind::PermanentLine);
    EXPECT_EQ(s.ConDialEntry, QString());
    EXPECT_EQ(s.WebAddress1, kDefaultWebAddress);
    EXPECT_EQ(s.WebAddress2, kDefaultWebAddress);
}

// Any ConKind other than 1 means a permanent line, and that includes 2 and negative values.
TEST_F(Network, OnlyConKindOneIsADialUpConnection) {
    const struct {
        const char* conKind;
        ConnectionKind kind;
    } cases[] = {{"0", ConnectionKind::PermanentLine},
                 {"1", ConnectionKind::DialUp},
                 {"2", ConnectionKind::PermanentLine},
                 {"-1", ConnectionKind::PermanentLine}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conKind);
        WebStandIns::writeIni(folders.frontRoot() + QStringLiteral("/Wavepost/WavepostPro.ini"),
                              QStringLiteral("[Network]\nConKind=%1\n").arg(c.conKind));
        EXPECT_EQ(Init(s, p), InitResult::Done);
        EXPECT_EQ(s.ConKindSetting, c.kind);
    }
}

// Making the dial-up object throws a DbError. Init must return Failed, log the error once under
// devodiv(Init), show a box ending with that line and close the open store database.
TEST_F(Network, InitFailureIsLoggedWithABoxAndClosesTheStoreDatabase) {
    folders.setNetwork(QStringLiteral("ninsyo1.example"), QStringLiteral("ninsyo2.example"));
    s.MdbCon = folders.openStore(*fp.databases, {});
    fp.newDialUp = []() -> std::shared_ptr<DialUp> {
        throw DbError{429,
                      QStringLiteral("ActiveX コンポーネントはオブジェクトを作成できません。")};
    };

    EXPECT_EQ(Init(s, p), InitResult::Failed);
    const QString line =
        QStringLiteral("devodiv(Init):ActiveX コンポーネントはオブジェクトを作成できません。");
    EXPECT_EQ(folders.logLines(), QStringList{line});
    ASSERT_EQ(fp.view.boxes.size(), 1u);
    EXPECT_TRUE(fp.view.boxes[0].text.endsWith(line));
    EXPECT_FALSE(s.MdbCon->isOpen());
    // What was read before the failure stays.
    EXPECT_EQ(s.WebAddress2, QStringLiteral("ninsyo2.example"));
}

// 65537 does not fit in 16 bits, and wrapping would give 65537 - 65536 = 1, which means dial-up.
// The test therefore requires Failed, the overflow message and a kind other than DialUp.
TEST_F(Network, AConnectionKindBeyondSixteenBitsFailsRatherThanWrappingRound) {
    WebStandIns::writeIni(folders.frontRoot() + QStringLiteral("/Wavepost/WavepostPro.ini"),
                          QStringLiteral("[Network]\nConKind=65537\n"));
    EXPECT_EQ(Init(s, p), InitResult::Failed);
    EXPECT_EQ(folders.logLines(),
              QStringList{QStringLiteral("devodiv(Init):オーバーフローしました。")});
    EXPECT_NE(s.ConKindSetting, ConnectionKind::DialUp);
}

class DialUpWait : public Network {
protected:
    // Each tick of the fake dial timer checks the one-second interval and runs DialTimerTick. Once
    // DialCounter equals lineUpAfterTicks, the fake line reports Up.
    void SetUp() override {
        s.ConKindSetting = ConnectionKind::DialUp;
        s.ConDialEntry = QStringLiteral("店舗回線");
        s.DialObject = fp.dialUp;
        fp.letTimersRunOut();
        fp.dialTimer.onTick = [this] {
            EXPECT_EQ(fp.dialTimer.intervalMs, 1000);
            DialTimerTick(s);
            if (s.DialCounter == lineUpAfterTicks)
                fp.dialUp->state = DialState{DialLine::Up};
        };
    }
    // With the default -1 the line stays down, so a test that keeps it follows the give-up path.
    int lineUpAfterTicks = -1;
};

// DialSet returns false when nothing failed. A permanent line dials nothing and never waits on the
// event pump.
TEST_F(DialUpWait, APermanentLineNeedsNoDialling) {
    s.ConKindSetting = ConnectionKind::PermanentLine;
    EXPECT_FALSE(DialSet(s, p));
    EXPECT_TRUE(fp.dialUp->dials.empty());
    EXPECT_EQ(fp.pump.waits, 0);
}

// A connection already active under the configured entry name is used as it is, with no new dial.
TEST_F(DialUpWait, AStandingDialUpConnectionIsUsedAsItIs) {
    fp.dialUp->activeName = QStringLiteral("店舗回線");
    EXPECT_FALSE(DialSet(s, p));
    EXPECT_TRUE(fp.dialUp->dials.empty());
}

// The single dial passes the entry name, two empty fields and "1". After the third tick brings the
// line up, the timer is left with interval 0 and disabled, and nothing is logged.
TEST_F(DialUpWait, WaitsForTheLineTickByTick) {
    lineUpAfterTicks = 3;
    EXPECT_FALSE(DialSet(s, p));
    ASSERT_EQ(fp.dialUp->dials.size(), 1u);
    EXPECT_EQ(fp.dialUp->dials[0], (QStringList{QStringLiteral("店舗回線"), {}, {}, "1"}));
    EXPECT_EQ(s.DialCounter, 3);
    EXPECT_EQ(fp.dialTimer.intervalMs, 0);
    EXPECT_FALSE(fp.dialTimer.isEnabled);
    EXPECT_TRUE(folders.logLines().isEmpty());
}

// With no line ever up, the wait stops at 15 ticks of one second each, 15 s on the fake clock.
// DialSet then returns true for the failure, logs kDialFailedLine and shows it in an ErrLog box.
TEST_F(DialUpWait, GivesUpAfterFifteenTicksWithALoggedBox) {
    EXPECT_TRUE(DialSet(s, p));
    EXPECT_EQ(s.DialCounter, 15);
    EXPECT_EQ(fp.clock.ticks - std::chrono::steady_clock::time_point{}, 15s);
    EXPECT_FALSE(fp.dialTimer.isEnabled);
    EXPECT_EQ(folders.logLines(), QStringList{kDialFailedLine});
    ASSERT_EQ(fp.view.boxes.size(), 1u);
    EXPECT_EQ(fp.view.boxes[0].title, QStringLiteral("ErrLog"));
}

// The object from makeDialUp reports no active connection, so the wait runs out exactly as it does
// for a line that never comes up.
TEST_F(DialUpWait, WithoutADialUpFacilityTheWaitFailsTheSameWay) {
    s.DialObject = makeDialUp();
    EXPECT_TRUE(DialSet(s, p));
    EXPECT_EQ(folders.logLines(), QStringList{kDialFailedLine});
    // The stand-in for no facility never reports a connection, so permanent lines pass.
    EXPECT_TRUE(s.DialObject->activeConnectionName().isEmpty());
}

class Probe : public Network {
protected:
    void SetUp() override { fp.letTimersRunOut(); }
    // connectCall is the record the fake socket keeps for a connect to host on the default port
    // 1433.
    const QString host = QStringLiteral("127.0.0.11");
    const QString connectCall = QStringLiteral("connect 127.0.0.11:1433");
};

// The number of attempts comes from TcpCounter. No file or an empty value gives 10, blanks around
// the number are trimmed, and zero or a negative count gives none. Each attempt is a connect and a
// close lasting 300 ms, so " 3 " moves the fake clock 900 ms.
TEST_F(Probe, TriesAsOftenAsTcpCounterSaysForAThirdOfASecondEach) {
    struct Case {
        const char* tcpCounter; // nullptr: no Ondrel2.ini
        int attempts;
    };
    for (const Case& c :
         {Case{nullptr, 10}, Case{"", 10}, Case{" 3 ", 3}, Case{"0", 0}, Case{"-2", 0}}) {
        SCOPED_TRACE(c.tcpCounter ? c.tcpCounter : "no file");
        if (c.tcpCounter)
            folders.setTcpCounter(QString::fromLatin1(c.tcpCounter));
        else
            QFile::remove(folders.programFolder() + QStringLiteral("/Ondrel2.ini"));
        fp.tcp.calls.clear();
        const auto start = fp.clock.ticks;

        EXPECT_FALSE(LocalTcpConnect(p, host));
        EXPECT_EQ(fp.tcp.calls.count(connectCall), c.attempts);
        EXPECT_EQ(fp.tcp.calls.count(QStringLiteral("close")), c.attempts);
        EXPECT_EQ(fp.clock.ticks - start, c.attempts * 300ms);
    }
    EXPECT_TRUE(folders.logLines().isEmpty());
}

// The first attempt that answers ends the probe after 300 ms, and the connection is closed before
// the probe returns true.
TEST_F(Probe, AHostThatAnswersEndsTheProbeAndIsLeftClosed) {
    folders.setTcpCounter(QStringLiteral("5"));
    fp.tcp.answering << host;
    EXPECT_TRUE(LocalTcpConnect(p, host));
    EXPECT_EQ(fp.tcp.calls, (QStringList{connectCall, QStringLiteral("close")}));
    EXPECT_EQ(elapsed(), 300ms);
}

// A socket left connected gets one extra close before the first connect.
TEST_F(Probe, AConnectionLeftOpenIsClosedBeforeTheFirstAttempt) {
    fp.tcp.current = TcpState::Connected;
    EXPECT_FALSE(LocalTcpConnect(p, host));
    EXPECT_EQ(fp.tcp.calls,
              (QStringList{QStringLiteral("close"), connectCall, QStringLiteral("close")}));
}

// After a comma comes the port, and blanks around host and port are allowed. A named instance is
// not probed at all and counts as answering. A port that is not a number fails without any socket
// call.
TEST_F(Probe, EachAddressFormIsProbedWhereItsServerListens) {
    folders.setTcpCounter(QStringLiteral("2"));
    fp.tcp.answering << host;
    const struct {
        QString address;
        bool answers;
        QStringList calls;
    } cases[] = {
        {host + QStringLiteral(",1500"),
         true,
         {QStringLiteral("connect 127.0.0.11:1500"), QStringLiteral("close")}},
        {QStringLiteral(" 127.0.0.11 , 1433 "), true, {connectCall, QStringLiteral("close")}},
        // Only the server's instance lookup knows a named instance's port: the login tells.
        {host + QStringLiteral("\\TENPO"), true, {}},
        {host + QStringLiteral(",port"), false, {}},
    };
    for (const auto& c : cases) {
        fp.tcp.calls.clear();
        EXPECT_EQ(LocalTcpConnect(p, c.address), c.answers) << c.address.toStdString();
        EXPECT_EQ(fp.tcp.calls, c.calls) << c.address.toStdString();
    }
}

// A counter that is not wholly a number makes the probe return false with no socket call. Each
// call logs a type mismatch under devodiv(LocalTcpConnect) and shows no box, giving two identical
// lines.
TEST_F(Probe, ATcpCounterThatIsNoNumberIsLoggedWithoutABox) {
    for (const char* counter : {"abc", "3x"}) {
        SCOPED_TRACE(counter);
        folders.setTcpCounter(QString::fromLatin1(counter));
        EXPECT_FALSE(LocalTcpConnect(p, host));
    }
    EXPECT_TRUE(fp.tcp.calls.isEmpty());
    EXPECT_EQ(folders.logLines(),
              QStringList(2, QStringLiteral("devodiv(LocalTcpConnect):型が一致しません。")));
    EXPECT_TRUE(fp.view.boxes.empty());
}

// Each queued pump step advances both clocks by 100 ms. A wait of 0.3 s ends after the third step,
// because 300 ms have passed on the monotonic clock, even though the wall clock crosses midnight.
// Waits of zero or less return without pumping, so the count stays at 3.
TEST_F(Network, TimeWaitEndsWhenTheTimeHasPassedOnTheMonotonicClock) {
    // Other events wake the wait every 0.1 s; the wall clock passes midnight meanwhile.
    fp.clock.at = QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 900));
    for (int i = 0; i < 5; ++i)
        fp.pump.then([this] {
            EXPECT_TRUE(fp.waitTimer.isEnabled);
            fp.clock.ticks += 100ms;
            fp.clock.at = fp.clock.at.addMSecs(100);
        });
    TimeWait(p, 0.3f);
    EXPECT_EQ(fp.pump.waits, 3);
    // The wait timer was armed with the wait in milliseconds, 0.3 s giving 300, and is disabled
    // once the wait ends.
    EXPECT_EQ(fp.waitTimer.intervalMs, 300);
    EXPECT_FALSE(fp.waitTimer.isEnabled);

    TimeWait(p, 0.0f);
    TimeWait(p, -1.0f);
    EXPECT_EQ(fp.pump.waits, 3);
}

// The probe with the Qt socket, event loop, timer and clock, against real listeners.
class ProbeOnLoopback : public Network {
protected:
    // Qt sockets and timers need an application object; it is made once for the whole suite.
    static void SetUpTestSuite() { EnsureQtApplication(); }

    QtProbeParts qt;
    // This initialiser uses qt, fp and folders, which are all declared before it and so are built
    // first.
    Platform real = qt.around(fp, Locations{folders.frontRoot(), folders.programFolder()});
};

// A real listener on the default port is found, and the probe socket is left closed afterwards.
TEST_F(ProbeOnLoopback, FindsAListener) {
    const LoopbackListener server("127.0.0.12", 1433);
    ASSERT_TRUE(server.listening());
    folders.setTcpCounter(QStringLiteral("3"));
    EXPECT_TRUE(LocalTcpConnect(real, QStringLiteral("127.0.0.12")));
    EXPECT_EQ(qt.probe->state(), TcpState::Closed);
}

// No listener exists on this host. Two attempts of 300 ms must take at least 600 ms and under 2 s
// of wall time while using under 0.3 s of processor time, so the wait blocks instead of polling.
TEST_F(ProbeOnLoopback, WaitsOutEveryAttemptWithoutSpinning) {
    folders.setTcpCounter(QStringLiteral("2"));
    QElapsedTimer wall;
    wall.start();
    const std::clock_t cpuBefore = std::clock();

    EXPECT_FALSE(LocalTcpConnect(real, QStringLiteral("127.0.0.13")));
    const double cpuSeconds = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    EXPECT_GE(wall.elapsed(), 600);
    EXPECT_LT(wall.elapsed(), 2000);
    EXPECT_LT(cpuSeconds, 0.3);
}

} // namespace
