#include "check/device.h"

#include "device/device_probe.h"

namespace check {
namespace {

const QString kName = QStringLiteral("device");

struct AnswerWords {
    ProbeAnswer answer;
    const char* detail;
    const char* fix;
};

constexpr AnswerWords kFailedAnswers[] = {
    {ProbeAnswer::Refused, "refused the mode command (NAK)",
     "check the line settings: 9600 baud, even parity, 8 data bits, 1 stop bit"},
    {ProbeAnswer::Acknowledged, "took the mode command but gave no answer",
     "switch the card reader/writer off and on again"},
    {ProbeAnswer::Silent, "no answer",
     "check that the card reader/writer is on and its cable in this port; without RTS/CTS "
     "lines set [Serial] FlowControl=none in devodiv.ini"},
    {ProbeAnswer::Garbled, "an answer that is not the device's",
     "check the line settings and that this port is the card reader/writer's"},
};

} // namespace

CheckResult CheckDevice(SerialLink& serial, Timer& timer, EventPump& pump,
                        const SerialSettings& settings, std::chrono::milliseconds limit) {
    serial.configure(settings);
    if (!serial.open())
        return CheckResult::failed(
            kName,
            QStringLiteral("%1 cannot be opened: %2").arg(serial.portName(), serial.openFailure()),
            QStringLiteral("see the port check above"));
    const DeviceProbe probe = ProbeDevice(serial, timer, pump, limit);
    serial.close();
    const QJsonObject extras{{QStringLiteral("status"), probe.status},
                             {QStringLiteral("check_byte_ok"), probe.checkByteOk},
                             {QStringLiteral("card_inside"), QStringLiteral("not told")}};
    const QString port = serial.portName();
    if (probe.lineEvent == SerialEvent::DeviceGone)
        return CheckResult::failed(kName,
                                   QStringLiteral("%1 went away during the exchange").arg(port),
                                   QStringLiteral("check the cable and the adapter"), extras);
    if (probe.answer == ProbeAnswer::Answered && !probe.checkByteOk)
        return CheckResult::failed(
            kName,
            QStringLiteral("%1 answered MS with status %2, with a wrong check byte")
                .arg(port, probe.status),
            QStringLiteral("check the cable and the line settings"), extras);
    if (probe.answer == ProbeAnswer::Answered)
        return CheckResult::ok(kName,
                               QStringLiteral("%1 answered MS with status %2; the answer does not "
                                              "tell whether a card is inside")
                                   .arg(port, probe.status),
                               extras);
    for (const AnswerWords& words : kFailedAnswers)
        if (words.answer == probe.answer)
            return CheckResult::failed(
                kName, QStringLiteral("%1: %2").arg(port, QString::fromUtf8(words.detail)),
                QString::fromUtf8(words.fix), extras);
    return CheckResult::failed(kName, port, QStringLiteral("check the device"), extras);
}

} // namespace check
