#include "storedb/err_log.h"

#include "platform/cp932.h"
#include "platform/record_file.h"
#include "platform/standard_handles.h"

namespace {

const QString kLogFileName = QStringLiteral("Err.log");
const QString kBoxTitle = QStringLiteral("ErrLog");
// Added to the failure being reported when the log did not take it; the system's reason
// follows.
const QString kLogNotWritten = QStringLiteral("Err.log に書き込めませんでした: ");

// The installations run a Japanese Windows: its long date and long time formats.
QString stamp(const QDateTime& now) {
    const QDate date = now.date();
    return QStringLiteral("%1年%2月%3日").arg(date.year()).arg(date.month()).arg(date.day()) +
           now.time().toString(QStringLiteral("H:mm:ss"));
}

// A description may carry the line breaks of a driver message; one entry is one line.
QString oneLine(QString message) {
    message.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    message.replace(u'\r', u' ');
    message.replace(u'\n', u' ');
    return message;
}

} // namespace

QString RoutineFailure(const QString& routine, const QString& description) {
    return kExecutableName + u'(' + routine + QStringLiteral("):") + description;
}

void ErrLogWrite(Platform& p, const QString& message, LogDisplay display) {
    const QString line = stamp(p.clock.now()) + QStringLiteral(" - ") + oneLine(message);
    const AppendResult logged = appendRecord(p.locations.program(kLogFileName),
                                             cp932::encode(line + QStringLiteral("\r\n")));
    const QString logFailure = logged ? QString() : kLogNotWritten + logged.reason;
    if (display == LogDisplay::ShowBox)
        p.view.messageBox(logged ? line : line + u'\n' + logFailure, kBoxTitle, BoxIcon::Error);
    else if (!logged)
        // A line meant for the log only would otherwise be lost without a trace.
        writeStandardError((kBoxTitle + QStringLiteral(": ") + line + QStringLiteral(" (") +
                            logFailure + QStringLiteral(")\n"))
                               .toUtf8());
}
