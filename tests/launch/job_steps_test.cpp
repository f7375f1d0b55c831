/*
 * Checks the port-opening job step when the serial link refuses to open. The note shown to the
 * user and the run report both carry the system's failure text. The lock-file fix is appended only
 * when the link names a lock file. The fixture builds a Platform from the fakes, with its serial
 * link swapped for one that can report such a file.
 */
#include "launch/internal/job_steps.h"

#include "../device/scripted_device.h"
#include "fakes.h"
#include "platform/serial_ports.h"

#include <gtest/gtest.h>

namespace {

// A port kept closed by a lock file the program may not remove.
class LockedSerialLink : public FakeSerialLink {
public:
    // An empty string stands for no lock file, and then the reason stays the system's text alone.
    QString blockingLockFile() const override { return lockFile; }
    QString lockFile;
};

class OpenPort : public testing::Test {
protected:
    // Every open attempt fails with this text, on the single configured port /dev/ttyUSB0.
    OpenPort() {
        serial.openSucceeds = false;
        serial.failureText = QStringLiteral("Permission error while locking the device");
        serial.configure({QStringLiteral("/dev/ttyUSB0"), {}, {}, {}});
    }

    bool open() {
        const Platform base = fakes.platform();
        // The fields are positional, so they must follow the order of Platform's members; only the
        // serial link is replaced.
        Platform p{base.view,      serial,         base.pump,       base.responseTimer,
                   base.DialTimer, base.waitTimer, base.tcp,        base.databases,
                   base.clock,     base.locations, base.endProcess, base.newDialUp};
        return openPort(state.report, link, p);
    }

    FakePlatform fakes;
    LockedSerialLink serial;
    ScriptTimer timer;
    DeviceLink link{serial, timer, fakes.pump, fakes.view};
    ProcessState state;
};

// The note and the record say what to do about the lock file, as the check does; a failure
// without one keeps the system's words alone.
TEST_F(OpenPort, ALockFileThatKeepsThePortClosedIsNamedWithItsFix) {
    const QString qtWords = serial.failureText;
    for (const QString& lockFile : {QStringLiteral("/run/lock/LCK..ttyUSB0"), QString()}) {
        SCOPED_TRACE(lockFile.toStdString());
        serial.lockFile = lockFile;
        // The report and notes are reset so that each pass sees only its own open attempt.
        state = ProcessState();
        fakes.view.notes.clear();

        EXPECT_FALSE(open());

        const QString reason =
            lockFile.isEmpty() ? qtWords : qtWords + QStringLiteral("; ") + lockFileFix(lockFile);
        EXPECT_EQ(fakes.view.notes,
                  QStringList{QStringLiteral("port /dev/ttyUSB0 could not be opened: ") + reason});
        EXPECT_EQ(state.report.Outcome, RunOutcome::PortUnavailable);
        EXPECT_EQ(state.report.FailureReason, reason);
    }
    EXPECT_TRUE(lockFileFix(QStringLiteral("/run/lock/LCK..ttyUSB0"))
                    .endsWith(QStringLiteral("rm /run/lock/LCK..ttyUSB0")));
}

} // namespace
