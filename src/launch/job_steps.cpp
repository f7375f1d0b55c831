#include "launch/internal/job_steps.h"

namespace {
const QString kPromptTail = QStringLiteral("を入れてください");
const QString kOpenFailure = QStringLiteral("通信ポートがオープン出来ませんでした。");
} // namespace

void prompt(const LaunchValues& launch, Platform& p) {
    p.view.setStatus(launch.CardTitle + kPromptTail);
}

bool openPort(RunReport& report, DeviceLink& link, Platform& p) {
    const PortOpen opened = link.CardPortOpen();
    if (opened == PortOpen::Opened)
        return true;
    // A port this run holds already (the cancel button's eject during a job) is no failure
    // of the port.
    if (opened == PortOpen::Failed) {
        // The boxes name neither the port nor the cause; whoever set the port up needs both.
        p.view.note(QStringLiteral("port %1 could not be opened: %2")
                        .arg(p.serial.portName(), p.serial.openFailure()));
        if (!report.Outcome) {
            report.Outcome = RunOutcome::PortUnavailable;
            report.FailedPort = p.serial.portName();
            report.FailedPortReason = p.serial.openFailure();
        }
    }
    p.view.setStatus(kOpenFailure);
    return false;
}

OperationResult runOperation(RunReport& report, DeviceLink& link, CardFace& card, int16_t code) {
    OperationResult result = link.DeviceSequence(code, card);
    switch (result.end) {
    case OperationEnd::Completed:
        break;
    case OperationEnd::Stopped:
        report.noteFailure(RunOutcome::Failed);
        break;
    case OperationEnd::NoAnswer:
        report.noteFailure(RunOutcome::NoAnswer);
        break;
    case OperationEnd::Cancelled:
        report.noteFailure(RunOutcome::Cancelled);
        break;
    }
    return result;
}

void closeAndUnload(DeviceLink& link, Platform& p) {
    link.CardPortClose();
    p.view.unload();
}
