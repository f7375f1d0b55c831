#include "job_steps.h"

namespace {
const QString kPromptTail = QStringLiteral("を入れてください");
const QString kOpenFailure = QStringLiteral("通信ポートがオープン出来ませんでした。");
} // namespace

void prompt(ProcessState& s, Platform& p) {
    p.view.setStatus(s.CardTitle + kPromptTail);
}

bool openPort(ProcessState& s, DeviceLink& link, Platform& p) {
    const PortOpen opened = link.CardPortOpen();
    if (opened == PortOpen::Opened)
        return true;
    // A port this run holds already (the cancel button's eject during a job) is no failure
    // of the port.
    if (opened == PortOpen::Failed && !s.Outcome) {
        s.Outcome = RunOutcome::PortUnavailable;
        s.FailedPort = p.serial.portName();
        s.FailedPortReason = p.serial.openFailure();
    }
    p.view.setStatus(kOpenFailure);
    return false;
}

void noteFailure(ProcessState& s, RunOutcome failure) {
    if (!s.Outcome)
        s.Outcome = failure;
}

OperationResult runOperation(ProcessState& s, DeviceLink& link, int16_t code) {
    OperationResult result = link.DeviceSequence(code, s);
    switch (result.end) {
    case OperationEnd::Completed:
        break;
    case OperationEnd::Stopped:
        noteFailure(s, RunOutcome::Failed);
        break;
    case OperationEnd::NoAnswer:
        noteFailure(s, RunOutcome::NoAnswer);
        break;
    case OperationEnd::Cancelled:
        noteFailure(s, RunOutcome::Cancelled);
        break;
    }
    return result;
}

void closeAndUnload(DeviceLink& link, Platform& p) {
    link.CardPortClose();
    p.view.unload();
}
