#include "startup.h"

#include "fakes.h"
#include "local_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Job procedures that record which job ran and with what.
struct JobRecorder {
    QStringList ran;
    QString memberText;

    JobTable table() {
        const auto record = [this](const char* name) {
            return [this, name](ProcessState&, Platform&) { ran << QString::fromLatin1(name); };
        };
        JobTable jobs;
        jobs.CardWrite = [this](ProcessState&, Platform&, const QString& member) {
            ran << QStringLiteral("CardWrite");
            memberText = member;
        };
        jobs.CardReadKeep = record("CardReadKeep");
        jobs.CardReadEject = record("CardReadEject");
        jobs.CardEjectJob = record("CardEjectJob");
        jobs.CardErase = record("CardErase");
        jobs.CardEject = record("CardEject");
        return jobs;
    }
};

class Startup : public testing::Test {
protected:
    void SetUp() override {
        store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES ('3', 'E')");
    }
    void runMain(const QString& argumentText) {
        Main(state, platform, recorder.table(), argumentText);
    }

    LocalStore store;
    QTemporaryDir programFolder;
    FakePlatform fakes;
    Platform platform = fakes.platform(store.frontRoot(), programFolder.path());
    ProcessState state;
    JobRecorder recorder;
};

TEST_F(Startup, FillsStateConfiguresThePortAndRunsTheJob) {
    state.cardLine(7) = QStringLiteral("left over");
    state.WriteData2 = QStringLiteral("left over");
    runMain(QStringLiteral("w00012345"));

    EXPECT_EQ(fakes.view.shows, 1);
    EXPECT_EQ(state.PortNumber, QStringLiteral("3"));
    ASSERT_TRUE(fakes.serial.configured);
    EXPECT_EQ(fakes.serial.configured->portNumber, QStringLiteral("3"));
    EXPECT_EQ(fakes.serial.configured->lineSettings, QStringLiteral("9600,E,8,1"));
    EXPECT_EQ(fakes.serial.configured->option, QStringLiteral("2"));
    EXPECT_FALSE(fakes.serial.configured->flowOverride);
    EXPECT_FALSE(fakes.serial.isOpen());
    EXPECT_EQ(fakes.timer.interval(), 10000);
    EXPECT_FALSE(fakes.timer.enabled());
    EXPECT_TRUE(state.cardLine(7).isEmpty());
    EXPECT_TRUE(state.WriteData2.isEmpty());
    EXPECT_EQ(state.CommandLine, QStringLiteral("w00012345"));
    EXPECT_EQ(state.CardTitle, QStringLiteral("メンバーズカード"));
    EXPECT_EQ(recorder.ran, QStringList{"CardWrite"});
    EXPECT_EQ(recorder.memberText, QStringLiteral("00012345"));
    EXPECT_EQ(state.CustomerCodeShift, QStringLiteral("0"));
    EXPECT_TRUE(fakes.endings.empty());
}

TEST_F(Startup, FlowControlOfTheSettingsFileOverridesTheHandshake) {
    QFile ini(programFolder.path() + QStringLiteral("/devodiv.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[serial]\r\nflowcontrol = None\r\n");
    ini.close();
    runMain(QStringLiteral("o"));
    ASSERT_TRUE(fakes.serial.configured);
    EXPECT_EQ(fakes.serial.configured->flowOverride, FlowControl::None);
}

TEST_F(Startup, NoSettingsRowLeavesThePortNumberEmpty) {
    store.exec("DELETE FROM devodiv_kanri_TBL");
    runMain(QStringLiteral("o"));
    EXPECT_EQ(state.PortNumber, QString());
    EXPECT_EQ(recorder.ran, QStringList{"CardEjectJob"});
}

struct FailureCase {
    const char* name;
    const char* breakStore; // SQL that spoils the store, or nullptr to remove the file
    int errorNumber;
};

class StartupFailure : public Startup, public testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailure, ShowsTheFailureAndEndsWithStatusTwo) {
    const FailureCase& c = GetParam();
    if (c.breakStore)
        store.exec(QString::fromUtf8(c.breakStore));
    else
        QFile::remove(store.path());

    EXPECT_THROW(runMain(QStringLiteral("o")), ProcessEnded);

    EXPECT_EQ(fakes.endings, std::vector<int>{2});
    ASSERT_EQ(fakes.view.boxes.size(), 1u);
    EXPECT_TRUE(fakes.view.boxes[0].text.contains(QString::number(c.errorNumber)))
        << fakes.view.boxes[0].text.toStdString();
    EXPECT_EQ(fakes.view.boxes[0].title, QStringLiteral("devodiv"));
    EXPECT_EQ(fakes.view.boxes[0].icon, BoxIcon::Error);
    EXPECT_TRUE(recorder.ran.isEmpty());
    EXPECT_FALSE(QFile::exists(store.path()) && !c.breakStore) << "a missing store was created";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailure,
    testing::Values(FailureCase{"missing_store", nullptr, 3024},
                    FailureCase{"null_com_port", "UPDATE devodiv_kanri_TBL SET com_port = NULL",
                                94},
                    FailureCase{"missing_table", "DROP TABLE devodiv_kanri_TBL", 3078}),
    [](const auto& info) { return std::string(info.param.name); });

struct DispatchCase {
    const char* commandLine;
    const char* pattern; // nullptr: no settings row
    const char* job;     // nullptr: no job
};

class Dispatching : public Startup, public testing::WithParamInterface<DispatchCase> {};

TEST_P(Dispatching, RunsTheJobOfTheFirstCharacter) {
    const DispatchCase& c = GetParam();
    if (c.pattern)
        store.exec("UPDATE devodiv_kanri_TBL SET patern = ?", {QString::fromUtf8(c.pattern)});
    else
        store.exec("DELETE FROM devodiv_kanri_TBL");
    runMain(QString::fromUtf8(c.commandLine));
    EXPECT_EQ(recorder.ran, c.job ? QStringList{c.job} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Dispatching,
    testing::Values(DispatchCase{"", "E", nullptr}, DispatchCase{"W0001", "E", nullptr},
                    DispatchCase{"q", "E", nullptr}, DispatchCase{" w0001", "E", nullptr},
                    DispatchCase{"w", "E", "CardWrite"}, DispatchCase{"x", "E", "CardReadEject"},
                    DispatchCase{"o", "E", "CardEjectJob"}, DispatchCase{"e", "E", "CardErase"},
                    DispatchCase{"r", "E", "CardReadKeep"}, DispatchCase{"rx", "Y", "CardReadKeep"},
                    DispatchCase{"r", "e", "CardReadKeep"}, DispatchCase{"r", "A", "CardReadEject"},
                    DispatchCase{"r", "D", "CardReadEject"},
                    DispatchCase{"r", "Z", "CardReadEject"}, DispatchCase{"r", "", "CardReadEject"},
                    DispatchCase{"r", nullptr, "CardReadEject"}));

TEST(Dispatch, AJobNotBuiltRunsNothing) {
    FakePlatform fakes;
    Platform platform = fakes.platform();
    ProcessState state;
    state.CommandLine = QStringLiteral("o");
    Dispatch(state, platform, JobTable{});
    EXPECT_TRUE(fakes.endings.empty());
    EXPECT_FALSE(fakes.view.unloaded());
}

class CancelButton : public testing::TestWithParam<const char*> {};

TEST_P(CancelButton, WithoutAHeldCardEndsTheProcessAtOnce) {
    FakePlatform fakes;
    Platform platform = fakes.platform();
    ProcessState state;
    state.CardHeld = QString::fromLatin1(GetParam());
    JobRecorder recorder;
    EXPECT_THROW(CancelClick(state, platform, recorder.table()), ProcessEnded);
    EXPECT_EQ(state.AbortFlag, 1);
    EXPECT_EQ(fakes.endings, std::vector<int>{1});
    EXPECT_TRUE(recorder.ran.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(CardHeld, CancelButton, testing::Values("", "0"));

TEST(CancelButton, WithAHeldCardEjectsItAndStays) {
    FakePlatform fakes;
    Platform platform = fakes.platform();
    ProcessState state;
    state.CardHeld = QStringLiteral("1");
    JobRecorder recorder;
    CancelClick(state, platform, recorder.table());
    EXPECT_EQ(recorder.ran, QStringList{"CardEject"});
    EXPECT_EQ(fakes.view.status(), QStringLiteral("カードを排出しました。"));
    EXPECT_TRUE(fakes.endings.empty());
    EXPECT_EQ(state.AbortFlag, 0);
}

TEST(ResponseTimer, TickMarksTheTimeoutAndDisablesItself) {
    FakePlatform fakes;
    Platform platform = fakes.platform();
    ProcessState state;
    fakes.timer.setEnabled(true);
    TimerTick(state, platform);
    EXPECT_EQ(state.TimedOut, -1);
    EXPECT_FALSE(fakes.timer.enabled());
}

} // namespace
