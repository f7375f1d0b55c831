#include "launch/internal/job_steps.h"

#include "platform/serial_ports.h"

namespace {
const QString kPromptTail = QStringLiteral("を入れてください");
const QString kOpenFailure = QStringLiteral("通信ポートがオープン出来ませんでした。");
} // namespace

void prompt(const LaunchValues& launch, Platform& p) {
    p.view.setStatus(launch.CardTitle + kPromptTail);
}

bool openPort(RunReport& report, DeviceLink& link, Platform& p) {
    // A device that did not answer or went away has had its one box; the job is over.
    if (link.Failure())
        return false;
    const PortOpen opened = link.CardPortOpen();
    if (opened == PortOpen::Opened)
        return true;
    // A port this run holds already (the cancel button's eject during a job) is no failure
    // of the port.
    if (opened == PortOpen::Failed) {
        // The boxes name neither the port nor the cause; whoever set the port up needs both,
        // and for a lock file the program may not remove, what to do about it.
        QString reason = p.serial.openFailure();
        const QString lockFile = p.serial.blockingLockFile();
        if (!lockFile.isEmpty())
            reason += QStringLiteral("; ") + lockFileFix(lockFile);
        p.view.note(
            QStringLiteral("port %1 could not be opened: %2").arg(p.serial.portName(), reason));
        if (!report.Outcome)
            report.FailedPort = p.serial.portName();
        report.noteFailure(RunOutcome::PortUnavailable, reason);
    }
    p.view.setStatus(kOpenFailure);
    return false;
}

OperationResult runOperation(RunReport& report, DeviceLink& link, CardFace& card, int16_t code) {
    const bool answeringBefore = !link.Failure();
    OperationResult result = link.DeviceSequence(code, card);
    switch (result.end) {
    case OperationEnd::Completed:
        break;
    case OperationEnd::Stopped:
        report.noteFailure(RunOutcome::Failed);
        break;
    case OperationEnd::NoAnswer:
    case OperationEnd::DeviceLost:
        report.noteFailure(result.end == OperationEnd::NoAnswer ? RunOutcome::NoAnswer
                                                                : RunOutcome::DeviceLost,
                           link.Failure()->reason);
        // No more operations run on a device that has failed so; a card it took in gets one
        // bounded attempt to come back.
        if (answeringBefore)
            link.HandBack(card);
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
