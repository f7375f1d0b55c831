#include "job_steps.h"

#include "device_sequence.h"
#include "serial_port.h"

namespace {
const QString kPromptTail = QStringLiteral("を入れてください");
const QString kOpenFailure = QStringLiteral("通信ポートがオープン出来ませんでした。");
} // namespace

void prompt(ProcessState& s, Platform& p) {
    p.view.setStatus(s.CardTitle + kPromptTail);
}

bool openPort(ProcessState& s, Platform& p) {
    const int16_t opened = CardPortOpen(s, p);
    if (opened == portopen::Opened)
        return true;
    // A port this run holds already (the cancel button's eject during a job) is no failure
    // of the port.
    if (opened == portopen::Failed && !s.Outcome) {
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

OperationResult runOperation(ProcessState& s, Platform& p, int16_t code) {
    OperationResult result = DeviceSequence(s, p, code);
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

void closeAndUnload(Platform& p) {
    CardPortClose(p);
    p.view.unload();
}
