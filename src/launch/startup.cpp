#include "startup.h"

#include "card_jobs.h"
#include "command_line.h"
#include "failure_box.h"
#include "job_steps.h"
#include "private_profile.h"
#include "settings_store.h"

namespace {

const QString kCardTitle = QStringLiteral("メンバーズカード");
const QString kPortSettings = QStringLiteral("9600,E,8,1");
const QString kPortOption = QStringLiteral("2"); // the serial control's value for RTS/CTS
const QString kEjectedStatus = QStringLiteral("カードを排出しました。");

const QString kSettingsFile = QStringLiteral("devodiv.ini");

void EmptyCardContent(ProcessState& s) {
    for (int n = 1; n <= 44; ++n)
        s.cardLine(n).clear();
    s.WriteData1.clear();
    s.WriteData2.clear();
    s.WriteData3.clear();
    s.RuikeiPoints.clear();
    s.KonkaiPoints.clear();
}

SerialSettings SerialSettingsOf(const ProcessState& s, const Platform& p) {
    const QString flow =
        profile::readString(p.locations.program(kSettingsFile), QStringLiteral("Serial"),
                            QStringLiteral("FlowControl"), QString());
    return SerialSettings{s.PortNumber, s.PortSettings, s.PortOption, parseFlowControl(flow)};
}

} // namespace

void Main(ProcessState& s, DeviceLink& link, Platform& p, const JobTable& jobs,
          const QString& argumentText) {
    p.view.show();
    try {
        s.PortNumber = ComPortGet(p);
    } catch (const DbError& error) {
        ShowFailure(p, error);
        p.endProcess(process::ExitStartupFailed);
        return;
    }
    s.PortSettings = kPortSettings;
    s.PortOption = kPortOption;
    p.serial.configure(SerialSettingsOf(s, p));
    EmptyCardContent(s);
    s.CommandLine = argumentText;
    s.CardTitle = kCardTitle;
    Dispatch(s, link, p, jobs);
}

void Dispatch(ProcessState& s, DeviceLink& link, Platform& p, const JobTable& jobs) {
    const auto run = [&](const JobProcedure& job) {
        if (job)
            job(s, link, p);
    };
    const QChar letter = s.CommandLine.isEmpty() ? QChar() : s.CommandLine.front();
    if (letter == u'w') {
        s.MemberText = MemberTextOf(s.CommandLine);
        s.CustomerCodeShift = CustomerCodeShiftOf(s.MemberText);
        s.CommandFields = CommandFieldsOf(s.CommandLine);
        if (jobs.CardWrite)
            jobs.CardWrite(s, link, p, s.MemberText);
    } else if (letter == u'r') {
        // The pattern is read here because the settings are loaded only inside the job.
        run(IsFamilyEY(PaternGet(p)) ? jobs.CardReadKeep : jobs.CardReadEject);
    } else if (letter == u'x') {
        run(jobs.CardReadEject);
    } else if (letter == u'o') {
        run(jobs.CardEjectJob);
    } else if (letter == u'e') {
        run(jobs.CardErase);
    } else {
        s.Outcome = RunOutcome::NoJob;
    }
}

void CancelClick(ProcessState& s, DeviceLink& link, Platform& p, const JobTable& jobs) {
    if (s.CancelUnderWay)
        return;
    if (link.CardHeld() == CardHold::Yes) {
        if (jobs.CardEject)
            jobs.CardEject(s, link, p);
        p.view.setStatus(kEjectedStatus);
        return;
    }
    if (link.CardInside()) {
        // A card taken in and not yet handed back (half written, perhaps) must not stay in
        // the slot when the process ends: eject it on the job's own port, inside the wait
        // that the click interrupted.
        s.CancelUnderWay = true;
        if (p.serial.isOpen())
            link.DeviceSequence(op::Eject, s);
        else if (jobs.CardEject)
            jobs.CardEject(s, link, p);
        p.view.setStatus(kEjectedStatus);
    }
    link.Abort();
    p.endProcess(process::ExitCancelled);
}

JobTable BuiltJobs() {
    JobTable jobs;
    jobs.CardWrite = CardWrite;
    jobs.CardReadKeep = CardReadKeep;
    jobs.CardReadEject = CardReadEject;
    jobs.CardEjectJob = CardEjectJob;
    jobs.CardErase = CardErase;
    jobs.CardEject = CardEject;
    return jobs;
}
