// The device line: the answer to the mode setting judged by the rules the jobs follow, so
// that no status a job stops on is called "ok".

#include "check/device.h"

#include "../device/scripted_device.h"

namespace {

using namespace std::chrono_literals;
using check::Outcome;

constexpr auto kLimit = 200ms;
const QString kPort = QStringLiteral("/dev/ttyUSB0");

struct ModeAnswer {
    const char* name;
    const char* status; // the device's answer to MS, every time it is polled
    Outcome outcome;
    const char* detail; // what follows "<port> answered MS with status "
};

void PrintTo(const ModeAnswer& c, std::ostream* out) {
    *out << c.name;
}

class DeviceCheck : public testing::TestWithParam<ModeAnswer> {
protected:
    FakePlatform f;
    ScriptTimer timer;
    ScriptedDevice device{f, timer};
};

TEST_P(DeviceCheck, JudgesTheModeAnswerAsAJobWould) {
    const ModeAnswer& c = GetParam();
    device.toPoll["MS"] =
        std::deque<ScriptedDevice::Reply>(100, device.after(5ms, device.answering("MS", c.status)));

    const check::CheckResult r =
        check::CheckDevice(f.serial, timer, f.pump, {kPort, {}, {}, {}}, kLimit);

    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.detail,
              kPort + QStringLiteral(" answered MS with status ") + QString::fromUtf8(c.detail));
    EXPECT_EQ(r.fix.isEmpty(), c.outcome == Outcome::Ok) << r.fix.toStdString();
    EXPECT_EQ(r.extras[QStringLiteral("status")].toString(), QLatin1String(c.status));
    EXPECT_FALSE(f.serial.isOpen());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Statuses, DeviceCheck, testing::Values(
    ModeAnswer{"done", "90", Outcome::Ok,
               "90; the answer does not tell whether a card is inside"},
    ModeAnswer{"restart", "10", Outcome::Ok,
               "10, a restart: a job sends PA and begins its operation again; the answer does "
               "not tell whether a card is inside"},
    ModeAnswer{"error", "30", Outcome::Failed,
               "30, an error: a job stops at its first command with CODE=30"},
    ModeAnswer{"close_status_for_another_command", "13", Outcome::Failed,
               "13, an error: a job stops at its first command with CODE=13"},
    ModeAnswer{"stop", "46", Outcome::Failed,
               "46, after which the device takes no polls: a job stops at its first command "
               "with CODE=46"},
    // An intake's "done" is no answer to the mode setting.
    ModeAnswer{"intake_status", "40", Outcome::Failed,
               "40, not finished, and nothing final within the limit: a job polls on and ends "
               "with no answer once the device falls silent"},
    ModeAnswer{"busy_until_the_limit", "00", Outcome::Failed,
               "00, not finished, and nothing final within the limit: a job polls on and ends "
               "with no answer once the device falls silent"}),
    [](const testing::TestParamInfo<ModeAnswer>& info) { return std::string(info.param.name); });
// clang-format on

} // namespace
