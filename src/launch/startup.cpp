#include "launch/startup.h"

#include "content/settings_store.h"
#include "launch/internal/card_jobs.h"
#include "launch/internal/command_line.h"
#include "launch/internal/failure_box.h"
#include "launch/serial_settings.h"

namespace {

const QString kCardTitle = QStringLiteral("メンバーズカード");
const QString kEjectedStatus = QStringLiteral("カードを排出しました。");
const QString kMayBeInsideText =
    QStringLiteral("カードがカードリーダー内に残っている可能性があります。");
const QString kMayBeInsideTitle = QStringLiteral("カード排出");

void EmptyCardContent(CardContent& s) {
    for (QString& line : s.CardLines)
        line.clear();
    s.WriteData1.clear();
    s.WriteData2.clear();
    s.WriteData3.clear();
    s.RuikeiPoints.clear();
    s.KonkaiPoints.clear();
}

} // namespace

void Main(ProcessState& s, DeviceLink& link, Platform& p, const JobTable& jobs,
          const QString& argumentText) {
    p.view.show();
    try {
        s.launch.PortNumber = ComPortGet(p);
    } catch (const DbError& error) {
        ShowFailure(p, error);
        p.endProcess(process::ExitStartupFailed);
        return;
    }
    const SerialSettings serial = ConfiguredSerialSettings(s.launch.PortNumber, p.locations);
    s.launch.PortSettings = serial.lineSettings;
    s.launch.PortOption = serial.option;
    p.serial.configure(serial);
    EmptyCardContent(s.card);
    s.launch.CommandLine = argumentText;
    s.launch.CardTitle = kCardTitle;
    Dispatch(s, link, p, jobs);
}

void Dispatch(ProcessState& s, DeviceLink& link, Platform& p, const JobTable& jobs) {
    const auto run = [&](const JobProcedure& job) {
        if (job)
            job(s, link, p);
    };
    const QString& commandLine = s.launch.CommandLine;
    const QChar letter = commandLine.isEmpty() ? QChar() : commandLine.front();
    if (letter == u'w') {
        s.request.MemberText = MemberTextOf(commandLine);
        s.request.CustomerCodeShift = CustomerCodeShiftOf(s.request.MemberText);
        s.request.CommandFields = CommandFieldsOf(commandLine);
        run(jobs.CardWrite);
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
        s.report.Outcome = RunOutcome::NoJob;
        // The window just waits; someone calling the program by hand should learn why.
        p.view.note(commandLine.isEmpty()
                        ? QStringLiteral("no job: the argument text is empty")
                        : QStringLiteral("no job: the argument text starts with \"%1\", not "
                                         "with a job letter (w, r, x, o, e)")
                              .arg(letter));
    }
}

void CancelClick(ProcessState& s, DeviceLink& link, Platform& p, const JobTable& jobs) {
    if (s.launch.CancelUnderWay) {
        // Asked again while the card is being handed back: whoever asks will not wait for
        // the device; the record says whether the card may still be inside.
        p.endProcess(process::ExitCancelled);
        return;
    }
    if (link.CardHeld() == CardHold::Yes) {
        if (jobs.CardEject)
            jobs.CardEject(s, link, p);
        // The job may hold the port: then the button's eject ejected nothing.
        if (link.CardHeld() != CardHold::Yes && !link.CardInside())
            p.view.setStatus(kEjectedStatus);
        return;
    }
    if (link.CardInside()) {
        // A card taken in and not yet handed back (half written, perhaps) must not stay in
        // the slot when the process ends: hand it back on the job's own port, inside the
        // wait that the click interrupted.
        s.launch.CancelUnderWay = true;
        if (link.HandBack(s.card))
            p.view.setStatus(kEjectedStatus);
        else
            p.view.messageBox(kMayBeInsideText, kMayBeInsideTitle, BoxIcon::Error);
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
