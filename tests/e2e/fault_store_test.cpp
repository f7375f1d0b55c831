// The local store in trouble while jobs run: locked by the front system, damaged, missing a
// table, or left by a program killed in the middle of a read.

#include "job_fixture.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The front system holding the store in a transaction of its own, from another connection:
// an exclusive lock keeps even readers out; a write lock keeps only writers out.
class StoreLock {
public:
    enum Kind { Exclusive, Write };

    StoreLock(const QString& path, Kind kind) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(path);
        held_ =
            db.open() && QSqlQuery(db).exec(kind == Exclusive ? QStringLiteral("BEGIN EXCLUSIVE")
                                                              : QStringLiteral("BEGIN IMMEDIATE"));
        EXPECT_TRUE(held_) << "the store could not be locked";
    }
    ~StoreLock() {
        release();
        QSqlDatabase::removeDatabase(kName);
    }

    void release() {
        if (held_)
            QSqlQuery(QSqlDatabase::database(kName)).exec(QStringLiteral("ROLLBACK"));
        QSqlDatabase::database(kName).close();
        held_ = false;
    }

private:
    static inline const QString kName = QStringLiteral("front-system-lock");
    bool held_ = false;
};

// The program held up for a moment at its first reading of devodiv.ini, which comes right
// after start-up has read com_port from the store: strace stops the open's return for 1.5 s,
// and the test, told of the open by inotify, locks the store in that time, before the job's
// own first query.
class SettingsGate {
public:
    explicit SettingsGate(const QString& path)
        : path_(path), watch_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        QFile empty(path);
        EXPECT_TRUE(empty.open(QIODevice::WriteOnly));
        EXPECT_GE(::inotify_add_watch(watch_, QFile::encodeName(path).constData(), IN_OPEN), 0);
    }
    ~SettingsGate() { ::close(watch_); }
    SettingsGate(const SettingsGate&) = delete;
    SettingsGate& operator=(const SettingsGate&) = delete;

    // What the program runs under.
    QStringList wrapper() const {
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        EXPECT_FALSE(strace.isEmpty()) << "strace is missing: scripts/install-deps installs it";
        return {strace,
                QStringLiteral("-f"),
                QStringLiteral("-qq"),
                QStringLiteral("-o"),
                QStringLiteral("/dev/null"),
                QStringLiteral("-e"),
                QStringLiteral("trace=open,openat"),
                QStringLiteral("-P"),
                path_,
                QStringLiteral("-e"),
                QStringLiteral("inject=open,openat:delay_exit=1500000:when=1")};
    }

    // True once the program has opened the file (and is held there).
    bool waitForProgram() const {
        pollfd opened{watch_, POLLIN, 0};
        return ::poll(&opened, 1, 10000) == 1;
    }

private:
    QString path_;
    int watch_;
};

const QString kLockedBox =
    QStringLiteral("box: devodiv: 実行時エラー '3218':  更新できません。現在ロックされています。");

// How long the lock is held; past the program's wait of 3 seconds when none.
constexpr auto kLockWait = 3000ms;

struct Hold {
    const char* name;
    std::optional<std::chrono::milliseconds> duration;
};

void PrintTo(const Hold& hold, std::ostream* os) {
    *os << hold.name;
}

// Keeps the lock as long as the hold says (past the wait: until the job ends) and waits
// for the job's end; returns its exit status.
int finishHolding(DevodivRun& run, StoreLock& lock, const Hold& hold) {
    if (hold.duration) {
        QThread::msleep(hold.duration->count());
        lock.release();
    }
    const int status = run.finish();
    lock.release();
    return status;
}

using Position = std::pair<QString, QString>;

class LockedDuringSettingsLoad : public JobFixture,
                                 public testing::WithParamInterface<std::pair<Hold, Position>> {};

// The erase job loads the settings for the pattern's print place: pattern V prints "No Data"
// in its own place. Settings that cannot be read within the wait leave the card as it was,
// handed back, rather than printed in another pattern's place.
TEST_P(LockedDuringSettingsLoad, WaitsForTheLockAndErasesOnlyWithTheSettings) {
    const auto& [hold, printedAt] = GetParam();
    CardSimRun sim(QStringLiteral("card in\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("V"));
    const SettingsGate gate(programFolder.filePath(QStringLiteral("devodiv.ini")));

    QElapsedTimer clock;
    clock.start();
    run.startUnder(gate.wrapper(), {QStringLiteral("e")});
    ASSERT_TRUE(gate.waitForProgram());
    StoreLock lock(store.path(), StoreLock::Exclusive);
    EXPECT_EQ(finishHolding(run, lock, hold), 0);
    sim.stop();

    EXPECT_EQ(countEvents(sim, "ejected"), 1);
    const QStringList reports = run.reports();
    if (hold.duration) {
        EXPECT_TRUE(sim.printedLines().contains(printedAt)) << reports.join(u'\n').toStdString();
        EXPECT_FALSE(std::any_of(reports.begin(), reports.end(), [](const QString& r) {
            return r.startsWith(QStringLiteral("box:"));
        }));
    } else {
        EXPECT_GE(clock.elapsed(), kLockWait.count());
        EXPECT_TRUE(sim.printedLines().isEmpty());
        EXPECT_EQ(countEvents(sim, "tracks written"), 0);
        EXPECT_TRUE(reports.contains(kLockedBox)) << reports.join(u'\n').toStdString();
        ASSERT_FALSE(records().isEmpty());
        EXPECT_EQ(records().last().value(QStringLiteral("outcome")).toString(),
                  QStringLiteral("store-failed"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Holds, LockedDuringSettingsLoad,
    testing::Values(std::pair{Hold{"for_a_second", 1000ms}, Position{"PD:0/20/235/", "No Data"}},
                    std::pair{Hold{"past_the_wait", std::nullopt}, Position{}}),
    [](const auto& info) { return std::string(info.param.first.name); });

class LockedDuringReadDataSet : public JobFixture, public testing::WithParamInterface<Hold> {};

// The read stores its tracks once the lock goes within the wait; past it the failure is
// shown, nothing is stored, and the card is still handed back.
TEST_P(LockedDuringReadDataSet, StoresOnceFreeOrShowsTheLockAndEjects) {
    const Hold& hold = GetParam();
    CardSimRun sim(kGoodCard);
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    StoreLock lock(store.path(), StoreLock::Write);
    QElapsedTimer clock;
    clock.start();
    run.start({QStringLiteral("x")});
    EXPECT_EQ(finishHolding(run, lock, hold), 0);
    sim.stop();

    if (!hold.duration) {
        EXPECT_GE(clock.elapsed(), kLockWait.count());
    }
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
    EXPECT_EQ(readData(), hold.duration ? kGoodCardStored : kEarlierTracks);
    EXPECT_EQ(run.reports().contains(kLockedBox), !hold.duration)
        << run.reports().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Holds, LockedDuringReadDataSet,
                         testing::Values(Hold{"for_a_moment", 1500ms},
                                         Hold{"past_the_wait", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

using DamagedStore = JobFixture;

// The store step of a read reads the pattern to know whether track 1 holds a JIS-coded name.
// Locked past the wait at that moment and free again for the write, it used to take the
// pattern as "A" and store the JIS codes as the name, reported as done: now nothing is stored,
// the kept card is handed back, and the outcome says the store failed.
TEST_F(DamagedStore, APatternLockedAtTheStoreStepStoresNothing) {
    // The read of track 3 is answered a second late (half a second before its ACK, half before
    // its answer): the lock, taken when track 1 is read, is in place by then.
    CardSimRun sim(kGoodCard + QStringLiteral("DT#3 delay 500\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("E"));

    run.start({QStringLiteral("r")});
    ASSERT_TRUE(sim.waitForHostCommands(5)); // the read of track 1
    StoreLock lock(store.path(), StoreLock::Exclusive);
    // The pattern's read gives up 3 s after the last answer; the tracks' write, after it,
    // waits for a lock that goes a second later.
    QThread::msleep(5000);
    lock.release();
    run.finish();
    sim.stop();

    EXPECT_EQ(readData(), kEarlierTracks);
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
    EXPECT_TRUE(run.reports().contains(kLockedBox)) << run.reports().join(u'\n').toStdString();
    ASSERT_FALSE(records().isEmpty());
    EXPECT_EQ(records().last().value(QStringLiteral("outcome")).toString(),
              QStringLiteral("store-failed"));
    EXPECT_FALSE(records().last().value(QStringLiteral("stored")).toBool());
}

// Pattern Z prints the store's messages once and clears them once the card is printed. A
// store locked past the wait keeps them, so they are printed again next time rather than
// lost.
TEST_F(DamagedStore, LockedDuringMessegeClearKeepsTheMessagesAndStillWritesTheCard) {
    CardSimRun sim(QStringLiteral("card in\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("Z"));
    const QVariant message = store.value("SELECT messege_1 FROM devodiv_kanri_TBL");

    StoreLock lock(store.path(), StoreLock::Write);
    run.start({QStringLiteral("w00012345")});
    EXPECT_EQ(run.finish(), 0);
    lock.release();
    sim.stop();

    EXPECT_TRUE(run.reports().contains(kLockedBox)) << run.reports().join(u'\n').toStdString();
    EXPECT_TRUE(sim.printedLines().contains(Position{"PD:0/06/154/", message.toString()}));
    EXPECT_EQ(countEvents(sim, "tracks written"), 1);
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
    EXPECT_EQ(store.value("SELECT messege_1 FROM devodiv_kanri_TBL"), message);
}

// The table the member comes from is missing: the lookup's box, and a card in the device
// is handed back untouched, since its tracks would carry no member.
TEST_F(DamagedStore, AMissingCustomerTableIsShownAndTheCardLeftAsItWas) {
    CardSimRun sim(QStringLiteral("card in\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));
    store.exec("DROP TABLE 顧客マスタ");

    run.start({QStringLiteral("w00012345")});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    EXPECT_TRUE(run.reports().contains(QStringLiteral("box: devodiv: write_date_getエラー　3078")))
        << run.reports().join(u'\n').toStdString();
    EXPECT_EQ(countEvents(sim, "printed"), 0);
    EXPECT_EQ(countEvents(sim, "tracks written"), 0);
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
}

// A read of pattern E keeps a card read well for the front system; when its tracks cannot be
// stored the front system has nothing to go on, so the card is handed back.
TEST_F(DamagedStore, AReadKeptCardWhoseTracksCannotBeStoredIsHandedBack) {
    CardSimRun sim(kGoodCard);
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("E"));

    StoreLock lock(store.path(), StoreLock::Write);
    run.start({QStringLiteral("r")});
    EXPECT_EQ(finishHolding(run, lock, Hold{"past_the_wait", std::nullopt}), 0);
    sim.stop();

    EXPECT_TRUE(run.reports().contains(kLockedBox)) << run.reports().join(u'\n').toStdString();
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
    EXPECT_EQ(readData(), kEarlierTracks);
}

struct Damage {
    const char* name;
    std::function<void(LocalStore&)> apply;
    const char* box;
};

void PrintTo(const Damage& damage, std::ostream* os) {
    *os << damage.name;
}

class DamagedAtStartUp : public JobFixture, public testing::WithParamInterface<Damage> {};

// Start-up cannot read the port from a damaged store: its box, status 2, and the file is
// left as it was.
TEST_P(DamagedAtStartUp, ShowsTheFailureAndEndsLeavingTheFileAlone) {
    store.exec("UPDATE devodiv_kanri_TBL SET com_port = '1'");
    GetParam().apply(store);
    const QByteArray before = store.fileBytes();

    run.start({QStringLiteral("x")});
    EXPECT_EQ(run.finish(), 2);

    const QStringList reports = run.reports();
    ASSERT_EQ(reports.size(), 1) << reports.join(u'\n').toStdString();
    EXPECT_TRUE(reports[0].startsWith(QString::fromUtf8(GetParam().box)))
        << reports[0].toStdString();
    EXPECT_EQ(store.fileBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedAtStartUp,
    testing::Values(Damage{"not_a_database",
                           [](LocalStore& s) {
                               QFile file(s.path());
                               ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                               file.write("Standard text, no database\r\n");
                           },
                           "box: devodiv: 実行時エラー '3343':"},
                    Damage{"settings_table_missing",
                           [](LocalStore& s) { s.exec("DROP TABLE devodiv_kanri_TBL"); },
                           "box: devodiv: 実行時エラー '3078':"}),
    [](const auto& info) { return std::string(info.param.name); });

// The times of the simulator's line events with this name, in order.
QList<qint64> lineEvents(const CardSimRun& sim, const char* name) {
    QList<qint64> stamps;
    for (const QJsonObject& e : sim.cardEvents())
        if (e.value(QStringLiteral("event")).toString() == QLatin1String(name))
            stamps << e.value(QStringLiteral("ms")).toInteger();
    return stamps;
}

// SQLite's rollback journal of the store: made when a statement begins to change the file,
// removed when the change is committed. A journal still there after the program was killed
// is the sign that the kill fell inside a write.
class StoreJournal {
public:
    explicit StoreJournal(const QString& storePath)
        : path_(storePath + QStringLiteral("-journal")),
          name_(QFile::encodeName(QFileInfo(path_).fileName())),
          watch_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        const QByteArray folder = QFile::encodeName(QFileInfo(storePath).absolutePath());
        EXPECT_GE(::inotify_add_watch(watch_, folder.constData(), IN_CREATE), 0);
    }
    ~StoreJournal() { ::close(watch_); }
    StoreJournal(const StoreJournal&) = delete;
    StoreJournal& operator=(const StoreJournal&) = delete;

    // Waits until a write of the store begins: the journal is made.
    bool waitForWrite(std::chrono::milliseconds limit) const {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < limit.count()) {
            pollfd ready{watch_, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(limit.count() - waited.elapsed())) <= 0)
                continue;
            alignas(inotify_event) char events[4096];
            const ssize_t length = ::read(watch_, events, sizeof events);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                if (event->len > 0 && name_ == event->name)
                    return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

    bool left() const { return QFile::exists(path_); }

private:
    QString path_;
    QByteArray name_;
    int watch_;
};

// Read jobs killed at random moments while they run, many times over: the store stays a
// sound database and the settings row holds the tracks of before or the new ones, never a
// mixture. The job keeps the card (pattern E), so it opens the port once; each kill gets a
// device of its own, as a killed program leaves its line in a state that only a new line
// is free of.
TEST_F(DamagedStore, KilledReadsLeaveTheRowAllOldOrAllNew) {
    const QVariantList stored{QStringLiteral("亜あ"), kGoodCardStored[1], kGoodCardStored[2]};
    qint64 jobMs = 0;
    {
        CardSimRun sim(kGoodCard);
        ASSERT_TRUE(sim.ready());
        useDevice(sim, QStringLiteral("E"));
        run.start({QStringLiteral("r")});
        ASSERT_EQ(run.finish(), 0);
        ASSERT_EQ(readData(), stored);
        ASSERT_TRUE(sim.waitForTranscript(
            [&](const auto&) { return !lineEvents(sim, "host closed").isEmpty(); }));
        jobMs = lineEvents(sim, "host closed").last() - lineEvents(sim, "host opened").first();
    }

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(testing::Message() << "random seed " << seed);
    std::mt19937 random(seed);
    // Half the kills fall anywhere while the job holds the port, half while the job stores
    // the tracks it read: within the first millisecond after the store's write begins.
    std::uniform_int_distribution<qint64> anywhere(0, jobMs);
    std::uniform_int_distribution<qint64> intoTheWriteUs(0, 1000);
    int storedBeforeTheKill = 0;
    int killedWhileWriting = 0;
    constexpr int kKills = 30;
    for (int kill = 0; kill < kKills; ++kill) {
        CardSimRun sim(kGoodCard);
        ASSERT_TRUE(sim.ready());
        useDevice(sim, QStringLiteral("E"));
        const QVariantList before{QStringLiteral("old-%1-1").arg(kill),
                                  QStringLiteral("old-%1-2").arg(kill),
                                  QStringLiteral("old-%1-3").arg(kill)};
        store.exec("UPDATE devodiv_kanri_TBL SET read_data1 = ?, read_data2 = ?, read_data3 = ?",
                   before);

        const StoreJournal journal(store.path());
        ASSERT_FALSE(journal.left());
        DevodivRun killed(store.frontRoot(), programFolder.path());
        killed.start({QStringLiteral("r")});
        if (kill % 2 == 0) {
            ASSERT_TRUE(sim.waitForTranscript(
                [&](const auto&) { return !lineEvents(sim, "host opened").isEmpty(); }));
            QThread::msleep(anywhere(random));
        } else {
            ASSERT_TRUE(journal.waitForWrite(10s)) << "kill " << kill << ": the job stored nothing";
            std::this_thread::sleep_for(std::chrono::microseconds(intoTheWriteUs(random)));
        }
        killed.killNow();
        // Looked at before the store is opened again, which rolls the write back.
        const bool whileWriting = journal.left();

        EXPECT_EQ(store.value("PRAGMA integrity_check"), QVariant(QStringLiteral("ok")));
        const QVariantList after = readData();
        EXPECT_TRUE(after == before || after == stored)
            << "kill " << kill << ": " << after[0].toString().toStdString() << " | "
            << after[1].toString().toStdString() << " | " << after[2].toString().toStdString();
        // A write cut short is undone whole.
        if (whileWriting) {
            EXPECT_EQ(after, before) << "kill " << kill;
        }
        storedBeforeTheKill += after == stored ? 1 : 0;
        killedWhileWriting += whileWriting ? 1 : 0;
    }
    RecordProperty("kills", kKills);
    RecordProperty("stored_before_the_kill", storedBeforeTheKill);
    RecordProperty("killed_while_writing", killedWhileWriting);
    EXPECT_GT(killedWhileWriting, 0) << "no kill fell inside the store's write";
}

} // namespace
