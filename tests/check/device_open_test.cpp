// The device line when the port does not open although the port check found it free: what
// keeps it closed is named there.

#include "check/device.h"
#include "platform/serial_ports.h"

#include "../device/scripted_device.h"

namespace {

using namespace std::chrono_literals;

// A port kept closed by a lock file the program may not remove, or by nothing it can name.
class ClosedSerialLink : public FakeSerialLink {
public:
    QString blockingLockFile() const override { return lockFile; }
    QString lockFile;
};

TEST(DeviceCheckOpening, ALockFileThatKeepsThePortClosedGivesItsFix) {
    FakePlatform f;
    ScriptTimer timer;
    const QString lockFile = QStringLiteral("/var/lock/LCK..ttyUSB0");
    for (const QString& blocking : {lockFile, QString()}) {
        SCOPED_TRACE(blocking.toStdString());
        ClosedSerialLink serial;
        serial.openSucceeds = false;
        serial.failureText = QStringLiteral("Permission error while locking the device");
        serial.lockFile = blocking;

        const check::CheckResult r = check::CheckDevice(
            serial, timer, f.pump, {QStringLiteral("/dev/ttyUSB0"), {}, {}, {}}, 200ms);

        EXPECT_EQ(r.outcome, check::Outcome::Failed);
        EXPECT_EQ(r.detail, QStringLiteral("/dev/ttyUSB0 cannot be opened: Permission error "
                                           "while locking the device"));
        EXPECT_EQ(r.fix, blocking.isEmpty() ? QStringLiteral("see the port check above")
                                            : lockFileFix(lockFile));
    }
}

} // namespace
