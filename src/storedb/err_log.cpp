#include "err_log.h"

#include "cp932.h"
#include "database.h"

#include <QFile>

namespace {

const QString kLogFileName = QStringLiteral("Err.log");
const QString kBoxTitle = QStringLiteral("ErrLog");

// What the runtime reports when a file cannot be opened or written.
constexpr int kFileAccessError = 75;
const QString kFileAccessText = QStringLiteral("パス/ファイル アクセス エラーです。");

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

void append(const QString& path, const QString& line) {
    QFile log(path);
    const QByteArray bytes = cp932::encode(line + QStringLiteral("\r\n"));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append) || log.write(bytes) != bytes.size() ||
        !log.flush())
        throw DbError{kFileAccessError, kFileAccessText};
}

} // namespace

QString RoutineFailure(const QString& routine, const QString& description) {
    return kExecutableName + u'(' + routine + QStringLiteral("):") + description;
}

void ErrLogWrite(Platform& p, const QString& message, const QString& displayFlag) {
    const QString line = stamp(p.clock.now()) + QStringLiteral(" - ") + oneLine(message);
    append(p.locations.program(kLogFileName), line);
    if (displayFlag != kLogOnly)
        p.view.messageBox(line, kBoxTitle, BoxIcon::Error);
}
