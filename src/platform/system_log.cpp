#include "platform/system_log.h"

#ifdef Q_OS_WIN
#include <string>
#include <windows.h>
#else
#include <QByteArray>
#include <QDateTime>
#include <array>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
namespace {

const wchar_t kSourceName[] = L"devodiv";
// The one kind of event the program reports. No message file is registered for the source:
// the Event Viewer shows the line after its note that the description is missing.
constexpr DWORD kRunEvent = 1;

WORD eventTypeOf(LogSeverity severity) {
    switch (severity) {
    case LogSeverity::Info:
        return EVENTLOG_INFORMATION_TYPE;
    case LogSeverity::Notice:
        return EVENTLOG_WARNING_TYPE;
    case LogSeverity::Error:
        break;
    }
    return EVENTLOG_ERROR_TYPE;
}

} // namespace

void writeSystemLog(LogSeverity severity, const QString& line) {
    // A source that no installer registered still reports into the Application log.
    const HANDLE source = RegisterEventSourceW(nullptr, kSourceName);
    if (!source)
        return;
    const std::wstring text = line.toStdWString();
    LPCWSTR strings[] = {text.c_str()};
    ReportEventW(source, eventTypeOf(severity), 0, kRunEvent, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
}
#else
namespace {

// journald takes /dev/log as any syslog daemon does, and files the line under the identifier
// (journalctl -t devodiv). glibc's syslog(3) is not used: its send waits for as long as the
// daemon does not read, on a datagram socket as on a stream one.
constexpr char kLogSocket[] = "/dev/log";
constexpr char kIdentifier[] = "devodiv";
// The "user" facility, times 8, as the priority field counts it.
constexpr int kUserFacility = 1 << 3;

int syslogSeverityOf(LogSeverity severity) {
    switch (severity) {
    case LogSeverity::Info:
        return 6;
    case LogSeverity::Notice:
        return 5;
    case LogSeverity::Error:
        break;
    }
    return 3;
}

// "<priority>Mmm dd hh:mm:ss devodiv[pid]: ", as syslog(3) begins a message. The month is
// named in English whatever the locale: the daemons read it so.
QByteArray headerOf(LogSeverity severity) {
    static constexpr std::array<const char*, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime now = QDateTime::currentDateTime();
    return QByteArray("<") + QByteArray::number(kUserFacility + syslogSeverityOf(severity)) + '>' +
           kMonths[static_cast<std::size_t>(now.date().month() - 1)] + ' ' +
           QByteArray::number(now.date().day()).rightJustified(2, ' ') + ' ' +
           now.time().toString(QStringLiteral("HH:mm:ss")).toLatin1() + ' ' + kIdentifier + '[' +
           QByteArray::number(::getpid()) + "]: ";
}

// One attempt, never waiting: a daemon whose queue is full, or that does not read a stream at
// all, makes the send fail at once. True unless /dev/log is a socket of the other type.
bool sendOn(int type, const sockaddr_un& address, const QByteArray& message) {
    const int handle = ::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (handle < 0)
        return true;
    const auto* target = reinterpret_cast<const sockaddr*>(&address);
    bool rightType = true;
    if (::connect(handle, target, sizeof address) == 0)
        ::send(handle, message.constData(), static_cast<std::size_t>(message.size()),
               MSG_DONTWAIT | MSG_NOSIGNAL);
    else
        rightType = errno != EPROTOTYPE;
    ::close(handle);
    return rightType;
}

} // namespace

void writeSystemLog(LogSeverity severity, const QString& line) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, kLogSocket, sizeof kLogSocket);
    const QByteArray message = headerOf(severity) + line.toUtf8();
    // Daemons listen on datagrams; a few older set-ups on a stream, where a NUL ends a message.
    if (!sendOn(SOCK_DGRAM, address, message))
        sendOn(SOCK_STREAM, address, message + '\0');
}
#endif
