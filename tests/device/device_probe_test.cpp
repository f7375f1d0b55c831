// The probe of the card reader/writer against devices that answer, refuse, stay silent or
// talk nonsense, with the line and the clock played by the test.

#include "device/device_link.h"
#include "device/device_probe.h"

#include "scripted_device.h"

namespace {

using namespace std::chrono_literals;

// The probe's total wait; the table test allows one 5 ms reply beyond it.
constexpr auto kLimit = 200ms;
// The frame every probe writes first, with its check byte last.
const QByteArray kModeSettingFrame("\x04\x02MS:H7C7Z0K1M0F1N0X0Y6\x03\x4F");
const QByteArray kPoll("\x04\x05");
const QByteArray kNak("\x15");
const QByteArray kEot("\x04");

struct ProbeCase {
    const char* name;
    std::function<void(ScriptedDevice&)> script;
    ProbeAnswer answer;
    const char* status;
    bool checkByteOk;
};

// gtest prints the case by its name instead of dumping its fields.
void PrintTo(const ProbeCase& c, std::ostream* out) {
    *out << c.name;
}

class Probe : public testing::Test {
protected:
    void SetUp() override { f.serial.openNow = true; }

    // Each probe must hand back the line's event handler and the timer's tick handler, and leave
    // the timer disabled.
    DeviceProbe probe() {
        const DeviceProbe result = ProbeDevice(f.serial, timer, f.pump, kLimit);
        EXPECT_FALSE(timer.enabled());
        EXPECT_FALSE(f.serial.onEvent) << "the probe kept the line's events";
        EXPECT_FALSE(timer.onTick) << "the probe kept the timer";
        return result;
    }

    // The device's replies to a frame or a poll come this long later, as on the line.
    ScriptedDevice::Reply later(const ScriptedDevice::Reply& reply) {
        return device.after(5ms, reply);
    }

    FakePlatform f;
    ScriptTimer timer;
    // `device` is built from `f` and `timer`, so it must stay declared after them.
    ScriptedDevice device{f, timer};
};

class ProbeTable : public Probe, public testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTable, TellsWhatTheDeviceDid) {
    const ProbeCase& c = GetParam();
    c.script(device);
    const DeviceProbe result = probe();
    EXPECT_EQ(result.answer, c.answer);
    EXPECT_EQ(result.status, QLatin1String(c.status));
    EXPECT_EQ(result.checkByteOk, c.checkByteOk);
    EXPECT_EQ(f.serial.written.front(), kModeSettingFrame);
    // The last reply may arrive 5 ms after the limit, but no later.
    EXPECT_LE(timer.now, kLimit + 5ms) << "waited past the limit";
}

QByteArray withWrongCheckByte(QByteArray frame) {
    // XOR with 0x5A changes the byte, so the check byte can no longer match.
    frame.back() = static_cast<char>(frame.back() ^ 0x5A);
    return frame;
}

std::deque<ScriptedDevice::Reply> repeated(ScriptedDevice::Reply reply, int times) {
    return std::deque<ScriptedDevice::Reply>(times, reply);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Devices, ProbeTable, testing::Values(
    ProbeCase{"answers", [](ScriptedDevice&) {}, ProbeAnswer::Answered, "90", true},
    ProbeCase{"answers_another_status", [](ScriptedDevice& d) {
            // Any final status is reported as it stands; the cases without a script answer "90".
            d.toPoll["MS"] = {d.answering("MS", "13")};
        }, ProbeAnswer::Answered, "13", true},
    ProbeCase{"answers_not_finished_then_done", [](ScriptedDevice& d) {
            d.toPoll["MS"] = {d.answering("MS", "00"), d.answering("MS", "00")};
        }, ProbeAnswer::Answered, "90", true},
    ProbeCase{"answers_not_finished_until_the_limit", [](ScriptedDevice& d) {
            // 100 busy answers, 5 ms apart, outlast the 200 ms limit, so the probe ends Answered
            // with the last status, "00".
            d.toPoll["MS"] = repeated(d.after(5ms, d.answering("MS", "00")), 100);
        }, ProbeAnswer::Answered, "00", true},
    ProbeCase{"answers_with_a_wrong_check_byte", [](ScriptedDevice& d) {
            d.toPoll["MS"] = {d.bytes(withWrongCheckByte(ScriptedDevice::answer("MS", "90")))};
        }, ProbeAnswer::Answered, "90", false},
    ProbeCase{"answers_after_a_refusal_and_a_busy_poll", [](ScriptedDevice& d) {
            // One NAK brings a resend, and an EOT to the poll brings a second poll; both end in
            // the answer.
            d.toFrame["MS"] = {d.bytes(kNak)};
            d.toPoll["MS"] = {d.bytes(kEot)};
        }, ProbeAnswer::Answered, "90", true},
    ProbeCase{"refuses_every_frame", [](ScriptedDevice& d) {
            // Four NAKs, to the frame and its three resends, leave the result Refused with no
            // status.
            d.toFrame["MS"] = repeated(d.bytes(kNak), 4);
        }, ProbeAnswer::Refused, "", true},
    ProbeCase{"acknowledges_then_sends_eot_to_every_poll", [](ScriptedDevice& d) {
            // An ACK followed only by EOTs shows the device took the frame but never answered, so
            // the result is Acknowledged.
            d.toPoll["MS"] = repeated(d.after(5ms, d.bytes(kEot)), 100);
        }, ProbeAnswer::Acknowledged, "", true},
    ProbeCase{"acknowledges_then_answers_another_command", [](ScriptedDevice& d) {
            // Answers that echo another command do not count as the answer.
            d.toPoll["MS"] = repeated(d.after(5ms, d.answering("CI", "20")), 100);
        }, ProbeAnswer::Acknowledged, "", true},
    ProbeCase{"is_silent", [](ScriptedDevice& d) {
            d.toFrame["MS"] = {d.silence()};
        }, ProbeAnswer::Silent, "", true},
    ProbeCase{"sends_noise", [](ScriptedDevice& d) {
            // Bytes that form no frame give Garbled, not Silent.
            d.toFrame["MS"] = {ScriptedDevice::then(d.bytes("\xf9\x7e\x33\x80\xc1"), d.silence())};
        }, ProbeAnswer::Garbled, "", true},
    ProbeCase{"sends_frames_that_are_no_answer", [](ScriptedDevice& d) {
            // Framed bytes that parse as no answer are also Garbled.
            d.toFrame["MS"] = {d.bytes("\x02Zq\x03\x28")};
            d.toPoll["MS"] = repeated(d.after(5ms, d.bytes("\x02Zq\x03\x28")), 100);
        }, ProbeAnswer::Garbled, "", true}),
    [](const testing::TestParamInfo<ProbeCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Probe, RefusedFrameGoesOutFourTimesAndNoPoll) {
    device.toFrame["MS"] = repeated(device.bytes(kNak), 4);
    probe();
    EXPECT_EQ(f.serial.written, std::vector<QByteArray>(4, kModeSettingFrame));
}

TEST_F(Probe, AcknowledgedFrameIsPolledUntilTheAnswer) {
    device.toPoll["MS"] = {device.bytes(kEot), device.bytes(kEot)};
    const DeviceProbe result = probe();
    EXPECT_EQ(result.answer, ProbeAnswer::Answered);
    // The frame is followed by three polls: two answered with EOT, and the third answered.
    EXPECT_EQ(f.serial.written, std::vector<QByteArray>({kModeSettingFrame, kPoll, kPoll, kPoll}));
}

TEST_F(Probe, DeviceGoneEndsTheProbeAtOnce) {
    device.toFrame["MS"] = {{[this] {
        f.serial.openNow = false;
        f.serial.raise(SerialEvent::DeviceGone);
    }}};
    const DeviceProbe result = probe();
    EXPECT_EQ(result.answer, ProbeAnswer::Silent);
    EXPECT_EQ(result.lineEvent, SerialEvent::DeviceGone);
    EXPECT_EQ(timer.now, 0ms);
}

TEST_F(Probe, ClosedLinkIsSilentWithoutWaiting) {
    // With the line closed, nothing is written and the pump never waits.
    f.serial.openNow = false;
    EXPECT_EQ(probe().answer, ProbeAnswer::Silent);
    EXPECT_TRUE(f.serial.written.empty());
    EXPECT_EQ(f.pump.waits, 0);
}

// The check tool may hold the device link on the same serial link and timer: the probe
// borrows them and the link's operations run as before.
TEST(ProbeBesideTheLink, GivesTheLinesEventsAndTheTimerBack) {
    FakePlatform f;
    ScriptTimer timer;
    f.serial.openNow = true;
    DeviceLink link(f.serial, timer, f.pump, f.view);
    ScriptedDevice device(f, timer);

    // The link exists before the probe and holds the line and timer, so the probe must borrow them
    // and then return them.
    EXPECT_EQ(ProbeDevice(f.serial, timer, f.pump, kLimit).answer, ProbeAnswer::Answered);
    // The timer interval is back to the link's 10000 set at construction, and the timer is idle.
    EXPECT_EQ(timer.interval(), 10000);
    EXPECT_FALSE(timer.enabled());

    CardFace card;
    const OperationResult ejected = link.DeviceSequence(0, card);
    EXPECT_EQ(ejected.end, OperationEnd::Completed);
    // The probe's MS is followed by the operation's own MS, CO and CL, so the link still drives
    // the device afterwards.
    EXPECT_EQ(device.echoSequence(), "MS MS CO CL");
}

} // namespace
