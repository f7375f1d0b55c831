#include "platform/record_file.h"

#include <QFile>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The line end that the record closes with; none when the record is no line.
QByteArray lineEndOf(const QByteArray& record) {
    if (record.endsWith("\r\n"))
        return QByteArrayLiteral("\r\n");
    if (record.endsWith('\n'))
        return QByteArrayLiteral("\n");
    return {};
}

// The bytes of one write: the record, after what the file's last line lacks of a line end.
// Nothing is known of a file that could not be read: the record then goes as it is.
QByteArray bytesToWrite(const QByteArray& record, std::optional<char> lastByte) {
    const QByteArray lineEnd = lineEndOf(record);
    if (lineEnd.isEmpty() || !lastByte || *lastByte == '\n')
        return record;
    // A line cut between its CR and its LF lacks only the LF.
    if (*lastByte == '\r' && lineEnd.size() == 2)
        return '\n' + record;
    return lineEnd + record;
}

AppendResult failed(const QString& reason) {
    return {false, reason};
}

// The outcome of the one write: `count` of `size` bytes, or -1 and the system's reason.
AppendResult resultOf(qint64 count, qsizetype size, const QString& reason) {
    if (count == size)
        return {true, {}};
    if (count < 0)
        return failed(reason);
    return failed(QStringLiteral("only %1 of %2 bytes written").arg(count).arg(size));
}

} // namespace

#ifdef Q_OS_WIN
namespace {

HANDLE openForAppend(const QString& path, DWORD access) {
    return CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Nothing for an empty file or one that cannot be read.
std::optional<char> lastByte(HANDLE file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart == 0)
        return std::nullopt;
    const ULONGLONG last = ULONGLONG(size.QuadPart) - 1;
    OVERLAPPED at{};
    at.Offset = DWORD(last);
    at.OffsetHigh = DWORD(last >> 32);
    char byte = 0;
    DWORD read = 0;
    if (!ReadFile(file, &byte, 1, &read, &at) || read != 1)
        return std::nullopt;
    return byte;
}

} // namespace

AppendResult appendRecord(const QString& path, const QByteArray& record) {
    // Appending access without writing access makes every write land at the end, whoever
    // else writes. Reading is only for the last byte: a file this account may append to but
    // not read still takes the record.
    HANDLE file = openForAppend(path, FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED)
        file = openForAppend(path, FILE_APPEND_DATA);
    if (file == INVALID_HANDLE_VALUE)
        return failed(qt_error_string(int(GetLastError())));
    const QByteArray bytes = bytesToWrite(record, lastByte(file));
    DWORD count = 0;
    const bool ok = WriteFile(file, bytes.constData(), DWORD(bytes.size()), &count, nullptr);
    const QString reason = ok ? QString() : qt_error_string(int(GetLastError()));
    CloseHandle(file);
    return resultOf(ok ? qint64(count) : -1, bytes.size(), reason);
}
#else
namespace {

// Nothing for an empty file or one that cannot be read.
std::optional<char> lastByte(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size == 0)
        return std::nullopt;
    char byte = 0;
    if (::pread(fd, &byte, 1, info.st_size - 1) != 1)
        return std::nullopt;
    return byte;
}

} // namespace

AppendResult appendRecord(const QString& path, const QByteArray& record) {
    constexpr mode_t kGroupWritable = 0664;
    constexpr int kAppending = O_APPEND | O_CREAT | O_CLOEXEC;
    const QByteArray name = QFile::encodeName(path);
    // Reading is only for the last byte: a file this account may append to but not read
    // still takes the record.
    int fd = ::open(name.constData(), O_RDWR | kAppending, kGroupWritable);
    if (fd < 0 && errno == EACCES)
        fd = ::open(name.constData(), O_WRONLY | kAppending, kGroupWritable);
    if (fd < 0)
        return failed(qt_error_string(errno));
    // The umask of the account that happens to create the file must not lock the others out.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && !(info.st_mode & S_IWGRP))
        ::fchmod(fd, (info.st_mode & 07777) | S_IRGRP | S_IWGRP);
    const QByteArray bytes = bytesToWrite(record, lastByte(fd));
    const ssize_t count = ::write(fd, bytes.constData(), size_t(bytes.size()));
    const QString reason = count < 0 ? qt_error_string(errno) : QString();
    ::close(fd);
    return resultOf(count, bytes.size(), reason);
}
#endif
