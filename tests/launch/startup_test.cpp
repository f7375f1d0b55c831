/*
 * Tests the program's start-up path and its cancel handling against fakes. Main reads the settings
 * row from a local store, configures the serial port, fills the process state from the argument
 * text and dispatches on the first character to a job in a JobTable. JobRecorder supplies a table
 * whose entries only note their name, so each test checks which job ran without touching a device.
 * The failure cases spoil the store and expect an error box and an end with status 2. CancelButton
 * runs DeviceLink::DeviceSequence through a ScriptedDevice and clicks cancel during the wait, then
 * checks whether the process ends or a card eject job runs.
 */
#include "launch/startup.h"

#include "../device/scripted_device.h"
#include "fakes.h"
#include "local_store.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Job procedures that record which job ran and with what.
struct JobRecorder {
    // Names of the jobs that ran, in call order; comparing it with a one-element list proves that
    // exactly one job ran.
    QStringList ran;
    // The request's MemberText as CardWrite saw it when it ran, so a test can check what Main took
    // from the argument text.
    QString memberText;

    JobTable table() {
        // Builds a job that only records the given name; the lambda keeps the pointer and converts
        // it when the job runs, so name must outlive the table, as the literals used here do.
        const auto record = [this](const char* name) {
            return [this, name](ProcessState&, DeviceLink&, Platform&) {
                ran << QString::fromLatin1(name);
            };
        };
        JobTable jobs;
        // CardWrite also copies the member text at the moment it runs; every other entry only
        // records its name.
        jobs.CardWrite = [this](ProcessState& s, DeviceLink&, Platform&) {
            ran << QStringLiteral("CardWrite");
            memberText = s.request.MemberText;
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
        // Each test starts from one settings row, port 3 and pattern E; tests that need no row or
        // a spoiled row change it afterwards.
        store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES ('3', 'E')");
    }
    void runMain(const QString& argumentText) {
        // A fresh table is built on each call, but its entries all write into the same recorder.
        Main(state, link, platform, recorder.table(), argumentText);
    }

    // Members are built in declaration order: store and programFolder must exist before platform,
    // which takes their paths, and fakes must exist before link, which takes its parts.
    LocalStore store;
    QTemporaryDir programFolder;
    FakePlatform fakes;
    DeviceLink link{fakes.serial, fakes.timer, fakes.pump, fakes.view};
    Platform platform = fakes.platform(store.frontRoot(), programFolder.path());
    ProcessState state;
    JobRecorder recorder;
};

TEST_F(Startup, FillsStateConfiguresThePortAndRunsTheJob) {
    // Left-over card data lets the test prove that Main clears the card state before the job runs.
    state.card.cardLine(7) = QStringLiteral("left over");
    state.card.WriteData2 = QStringLiteral("left over");
    runMain(QStringLiteral("w00012345"));

    EXPECT_EQ(fakes.view.shows, 1);
    EXPECT_EQ(state.launch.PortNumber, QStringLiteral("3"));
    ASSERT_TRUE(fakes.serial.configured);
    EXPECT_EQ(fakes.serial.configured->portNumber, QStringLiteral("3"));
    EXPECT_EQ(fakes.serial.configured->lineSettings, QStringLiteral("9600,E,8,1"));
    EXPECT_EQ(fakes.serial.configured->option, QStringLiteral("2"));
    EXPECT_FALSE(fakes.serial.configured->flowOverride);
    // Once Main returns, the port is closed again and the timer is stopped.
    EXPECT_FALSE(fakes.serial.isOpen());
    EXPECT_FALSE(fakes.timer.enabled());
    EXPECT_TRUE(state.card.cardLine(7).isEmpty());
    EXPECT_TRUE(state.card.WriteData2.isEmpty());
    EXPECT_EQ(state.launch.CommandLine, QStringLiteral("w00012345"));
    EXPECT_EQ(state.launch.CardTitle, QStringLiteral("メンバーズカード"));
    EXPECT_EQ(recorder.ran, QStringList{"CardWrite"});
    // The text after the job letter becomes the member text: "w00012345" gives "00012345".
    EXPECT_EQ(recorder.memberText, QStringLiteral("00012345"));
    EXPECT_EQ(state.request.CustomerCodeShift, QStringLiteral("0"));
    // No recorded ending: a successful run returns normally without ending the process.
    EXPECT_TRUE(fakes.endings.empty());
}

TEST_F(Startup, FlowControlOfTheSettingsFileOverridesTheHandshake) {
    QFile ini(programFolder.path() + QStringLiteral("/devodiv.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The flowcontrol key under [serial] sets flowOverride; in the first test no settings file
    // exists, so the override stays empty.
    ini.write("[serial]\r\nflowcontrol = None\r\n");
    ini.close();
    runMain(QStringLiteral("o"));
    ASSERT_TRUE(fakes.serial.configured);
    EXPECT_EQ(fakes.serial.configured->flowOverride, FlowControl::None);
}

TEST_F(Startup, NoSettingsRowLeavesThePortNumberEmpty) {
    // With no settings row the port number stays empty, but Main still dispatches the job.
    store.exec("DELETE FROM devodiv_kanri_TBL");
    runMain(QStringLiteral("o"));
    EXPECT_EQ(state.launch.PortNumber, QString());
    EXPECT_EQ(recorder.ran, QStringList{"CardEjectJob"});
}

struct FailureCase {
    const char* name;
    const char* breakStore; // SQL that spoils the store, or nullptr to remove the file
    // The number that the failure box text must contain.
    int errorNumber;
};

class StartupFailure : public Startup, public testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailure, ShowsTheFailureAndEndsWithStatusTwo) {
    const FailureCase& c = GetParam();
    if (c.breakStore)
        store.exec(QString::fromUtf8(c.breakStore));
    else
        QFile::remove(store.path());

    // The run leaves Main through ProcessEnded after status 2 has been recorded, so no job is
    // reached.
    EXPECT_THROW(runMain(QStringLiteral("o")), ProcessEnded);

    EXPECT_EQ(fakes.endings, std::vector<int>{2});
    // Exactly one message box is shown, titled devodiv, with an error icon and text that carries
    // the case's error number.
    ASSERT_EQ(fakes.view.boxes.size(), 1u);
    EXPECT_TRUE(fakes.view.boxes[0].text.contains(QString::number(c.errorNumber)))
        << fakes.view.boxes[0].text.toStdString();
    EXPECT_EQ(fakes.view.boxes[0].title, QStringLiteral("devodiv"));
    EXPECT_EQ(fakes.view.boxes[0].icon, BoxIcon::Error);
    EXPECT_TRUE(recorder.ran.isEmpty());
    // This applies only to the missing-store case: trying to read the store must not create the
    // file as a side effect.
    EXPECT_FALSE(QFile::exists(store.path()) && !c.breakStore) << "a missing store was created";
}

// Case names become the test names; missing_store removes the database file, and the other cases
// null the port column or drop the table, each expecting its own error number in the box.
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
    // A pattern updates the existing row's patern column; a null pattern deletes the row entirely.
    if (c.pattern)
        store.exec("UPDATE devodiv_kanri_TBL SET patern = ?", {QString::fromUtf8(c.pattern)});
    else
        store.exec("DELETE FROM devodiv_kanri_TBL");
    runMain(QString::fromUtf8(c.commandLine));
    // Only the first character picks the job, and case matters: "W0001", "q", "" and " w0001" run
    // nothing.
    EXPECT_EQ(recorder.ran, c.job ? QStringList{c.job} : QStringList{});
    // Only a run without a job says why it waits.
    EXPECT_EQ(fakes.view.notes.size(), c.job ? 0 : 1) << fakes.view.notes.join(u'\n').toStdString();
}

// The note quotes the first character of the argument text and lists the accepted job letters.
TEST_F(Startup, ARunWithoutAJobNamesWhatItGot) {
    runMain(QStringLiteral("W0001"));
    EXPECT_EQ(fakes.view.notes,
              QStringList{"no job: the argument text starts with \"W\", not with a job letter "
                          "(w, r, x, o, e)"});
}

// Traces of the dispatch rule: w, x, o and e each run one fixed job. For r, patterns E, e and Y
// run CardReadKeep, while A, D, Z, the empty pattern and no row run CardReadEject. Characters
// after the first, as in "rx", are ignored.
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

// With an empty JobTable, dispatching "o" finds no job built; it runs nothing, ends nothing and
// leaves the view loaded.
TEST(Dispatch, AJobNotBuiltRunsNothing) {
    FakePlatform fakes;
    DeviceLink link(fakes.serial, fakes.timer, fakes.pump, fakes.view);
    Platform platform = fakes.platform();
    ProcessState state;
    state.launch.CommandLine = QStringLiteral("o");
    Dispatch(state, link, platform, JobTable{});
    EXPECT_TRUE(fakes.endings.empty());
    EXPECT_FALSE(fakes.view.unloaded());
}

// The cancel button, clicked while an operation waits for the device. The process end is
// recorded here, not carried out, so that the test sees what the click left for the wait.
class CancelButton : public testing::Test {
protected:
    void SetUp() override {
        fakes.serial.openNow = true;
        platform.endProcess = [this](int status) { fakes.endings.push_back(status); };
        // The fake view calls this when the scripted click fires, so CancelClick runs inside the
        // device wait, against the same state the sequence is using.
        fakes.view.onCancel = [this] { CancelClick(state, link, platform, recorder.table()); };
    }

    // Runs the operation, its wait for the first poll's answer cut by the click.
    OperationResult clickDuring(int16_t code, const QByteArray& echo) {
        // The poll for the echo first fires the click and then answers with "90", so the wait
        // resumes only after the click has been handled.
        device.toPoll[echo] = {
            ScriptedDevice::then(device.cancelClick(), device.answering(echo, "90"))};
        // The code selects the operation DeviceSequence runs; the result reports how it ended and
        // whether a card is held.
        return link.DeviceSequence(code, state.card);
    }

    FakePlatform fakes;
    ScriptTimer timer;
    DeviceLink link{fakes.serial, timer, fakes.pump, fakes.view};
    ScriptedDevice device{fakes, timer};
    Platform platform = fakes.platform();
    ProcessState state;
    JobRecorder recorder;
};

class CancelWithoutAHeldCard : public CancelButton, public testing::WithParamInterface<bool> {};

TEST_P(CancelWithoutAHeldCard, StopsTheOperationAndEndsTheProcess) {
    if (GetParam()) { // the device has answered an operation before, holding no card
        ASSERT_EQ(link.DeviceSequence(0, state.card).cardHeld, CardHold::No);
    }
    const OperationResult result = clickDuring(0, "MS");
    // With no card held, the click cancels the operation and ends the process with status 1; no
    // job runs.
    EXPECT_EQ(result.end, OperationEnd::Cancelled);
    EXPECT_EQ(fakes.endings, std::vector<int>{1});
    EXPECT_TRUE(recorder.ran.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(AfterAnOperation, CancelWithoutAHeldCard, testing::Bool());

TEST_F(CancelButton, WithAHeldCardEjectsItAndTheOperationGoesOn) {
    // A "DT" answer that carries track data makes operation 12 report a held card.
    device.toPoll["DT"] = {device.answering("DT", "90", "2TRACK")};
    ASSERT_EQ(link.DeviceSequence(12, state.card).cardHeld, CardHold::Yes);
    const OperationResult result = clickDuring(0, "MS");
    // With a card held, the click runs CardEject instead of ending the process, and the
    // interrupted operation still completes.
    EXPECT_EQ(recorder.ran, QStringList{"CardEject"});
    // The recorded eject sent nothing: the card is still held, and nobody is told otherwise.
    EXPECT_FALSE(fakes.view.statuses.contains(QStringLiteral("カードを排出しました。")));
    EXPECT_TRUE(fakes.endings.empty());
    EXPECT_EQ(result.end, OperationEnd::Completed);
}

} // namespace
