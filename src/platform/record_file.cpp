#include "platform/record_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <optional>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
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

// Another run holds the lock only for the moment of its append. A lock held longer, by a
// writer that hangs, is not waited for: the record then goes without it.
constexpr int kLockAttempts = 20;
constexpr std::chrono::milliseconds kLockPause(10);

enum class LockAttempt { Taken, Busy, Refused };

// Whether the lock was taken, trying again for a short while as long as another writer holds it.
template <typename Attempt> bool lockWithinAMoment(Attempt attempt) {
    for (int tries = 1;; ++tries) {
        const LockAttempt outcome = attempt();
        if (outcome != LockAttempt::Busy)
            return outcome == LockAttempt::Taken;
        if (tries == kLockAttempts)
            return false;
        std::this_thread::sleep_for(kLockPause);
    }
}

} // namespace

#ifdef Q_OS_WIN
namespace {

HANDLE openForAppend(const QString& path, DWORD access) {
    return CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Nothing when the size cannot be read.
std::optional<LONGLONG> sizeOf(HANDLE file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        return std::nullopt;
    return size.QuadPart;
}

// Nothing for an empty file or one that cannot be read.
std::optional<char> lastByte(HANDLE file, std::optional<LONGLONG> size) {
    if (!size || *size == 0)
        return std::nullopt;
    const ULONGLONG last = ULONGLONG(*size) - 1;
    OVERLAPPED at{};
    at.Offset = DWORD(last);
    at.OffsetHigh = DWORD(last >> 32);
    char byte = 0;
    DWORD read = 0;
    if (!ReadFile(file, &byte, 1, &read, &at) || read != 1)
        return std::nullopt;
    return byte;
}

// Windows locks a byte range for every reader and writer: the lock is on one byte far beyond
// any record, so that it holds up only the writers that take it too.
OVERLAPPED lockedByte() {
    OVERLAPPED at{};
    at.Offset = MAXDWORD - 1;
    at.OffsetHigh = MAXLONG;
    return at;
}

// The lock that every writer of the file holds around its append, so that a write cut short is
// taken back before another record follows it.
class AppendLock {
public:
    explicit AppendLock(HANDLE file)
        : file_(file), held_(lockWithinAMoment([file] {
              OVERLAPPED at = lockedByte();
              if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                             &at))
                  return LockAttempt::Taken;
              return GetLastError() == ERROR_LOCK_VIOLATION ? LockAttempt::Busy
                                                            : LockAttempt::Refused;
          })) {}
    ~AppendLock() {
        if (!held_)
            return;
        OVERLAPPED at = lockedByte();
        UnlockFileEx(file_, 0, 1, 0, &at);
    }
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;

private:
    HANDLE file_;
    bool held_;
};

// Takes back the `count` bytes that a write cut short appended at `start`, so that only whole
// records stay in the file; left as they are when another writer has appended since.
void takeBack(HANDLE file, LONGLONG start, DWORD count) {
    // The handle may only append: cutting needs writing access to the same file.
    HANDLE writer =
        ReOpenFile(file, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
    if (writer == INVALID_HANDLE_VALUE)
        return;
    if (sizeOf(writer) == start + LONGLONG(count)) {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = start;
        SetFileInformationByHandle(writer, FileEndOfFileInfo, &end, sizeof end);
    }
    CloseHandle(writer);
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
    AppendResult result;
    {
        const AppendLock lock(file);
        const std::optional<LONGLONG> start = sizeOf(file);
        const QByteArray bytes = bytesToWrite(record, lastByte(file, start));
        DWORD count = 0;
        const bool ok = WriteFile(file, bytes.constData(), DWORD(bytes.size()), &count, nullptr);
        const QString reason = ok ? QString() : qt_error_string(int(GetLastError()));
        if (count > 0 && count < DWORD(bytes.size()) && start)
            takeBack(file, *start, count);
        result = resultOf(ok ? qint64(count) : -1, bytes.size(), reason);
    }
    CloseHandle(file);
    return result;
}
#else
namespace {

const QString kNotARegularFile = QStringLiteral("not a regular file");
const QString kLinkOfAnotherAccount = QStringLiteral("a link made by another account");

// The links followed from the path given to the file, as a loop of links must end somewhere.
constexpr int kMostLinks = 8;

// Never what a link at the path leads to; never waiting for a reader of a FIFO; never taking
// a terminal as the controlling one.
constexpr int kAppending = O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// A log file open for appending, closed with this object; or the reason it could not be opened.
class OpenLog {
public:
    explicit OpenLog(int fd) : fd_(fd) {}
    explicit OpenLog(QString reason) : reason_(std::move(reason)) {}
    ~OpenLog() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenLog(const OpenLog&) = delete;
    OpenLog& operator=(const OpenLog&) = delete;

    int fd() const { return fd_; }
    const QString& reason() const { return reason_; }

private:
    int fd_ = -1;
    QString reason_;
};

OpenLog openLog(const QString& path, int linksLeft);

// The umask of the account that happens to make the file must not lock the others out.
void makeGroupWritable(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) == 0 && !(info.st_mode & S_IWGRP))
        ::fchmod(fd, (info.st_mode & 07777) | S_IRGRP | S_IWGRP);
}

// The file that the link at `path` leads to. A link is followed only when the superuser or
// this account made it, as the kernel's protected links are: a link that another account of
// the group puts in the shared log folder would otherwise take this account's record to a file
// of that account's choosing.
OpenLog followLink(const QString& path, int linksLeft) {
    const QByteArray name = QFile::encodeName(path);
    struct stat link {};
    if (::lstat(name.constData(), &link) != 0)
        return OpenLog(qt_error_string(errno));
    // No link stands here: a folder on the way is a loop of links.
    if (!S_ISLNK(link.st_mode) || linksLeft == 0)
        return OpenLog(qt_error_string(ELOOP));
    if (link.st_uid != 0 && link.st_uid != ::geteuid())
        return OpenLog(kLinkOfAnotherAccount);
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(name.constData(), target.data(), size_t(target.size()));
    if (length < 0)
        return OpenLog(qt_error_string(errno));
    target.truncate(length);
    return openLog(QFileInfo(path).dir().filePath(QFile::decodeName(target)), linksLeft - 1);
}

// The regular file at `path`, made when nothing stands there yet.
OpenLog openLog(const QString& path, int linksLeft) {
    constexpr mode_t kGroupWritable = 0664;
    const QByteArray name = QFile::encodeName(path);
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | kAppending, kGroupWritable);
    if (fd >= 0) {
        // Only a file this run made gets its mode set; an existing one keeps its owner's.
        makeGroupWritable(fd);
        return OpenLog(fd);
    }
    if (errno == EEXIST) {
        // Opened without O_CREAT, as in a sticky folder a file that another account made may
        // be refused to it (protected regular files). Reading is only for the last byte: a
        // file this account may append to but not read still takes the record.
        fd = ::open(name.constData(), O_RDWR | kAppending);
        if (fd < 0 && errno == EACCES)
            fd = ::open(name.constData(), O_WRONLY | kAppending);
    }
    if (fd < 0)
        return errno == ELOOP ? followLink(path, linksLeft) : OpenLog(qt_error_string(errno));
    // A FIFO would hold the run until someone reads it, a device takes the bytes elsewhere.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return OpenLog(kNotARegularFile);
    }
    return OpenLog(fd);
}

// The lock that every writer of the file holds around its append, so that a write cut short is
// taken back before another record follows it.
class AppendLock {
public:
    explicit AppendLock(int fd)
        : fd_(fd), held_(lockWithinAMoment([fd] {
              if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                  return LockAttempt::Taken;
              return errno == EWOULDBLOCK ? LockAttempt::Busy : LockAttempt::Refused;
          })) {}
    ~AppendLock() {
        if (held_)
            ::flock(fd_, LOCK_UN);
    }
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;

private:
    int fd_;
    bool held_;
};

// Takes back the `count` bytes that a write cut short has just appended, so that only whole
// records stay in the file; left as they are when another writer has appended since.
void takeBack(int fd, ssize_t count) {
    // Appending leaves the position at the end of this write.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat info {};
    if (end < count || ::fstat(fd, &info) != 0 || info.st_size != end)
        return;
    [[maybe_unused]] const int cut = ::ftruncate(fd, end - count);
}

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
    const OpenLog log = openLog(path, kMostLinks);
    if (log.fd() < 0)
        return failed(log.reason());
    const AppendLock lock(log.fd());
    const QByteArray bytes = bytesToWrite(record, lastByte(log.fd()));
    const ssize_t count = ::write(log.fd(), bytes.constData(), size_t(bytes.size()));
    const QString reason = count < 0 ? qt_error_string(errno) : QString();
    if (count > 0 && count < bytes.size())
        takeBack(log.fd(), count);
    return resultOf(count, bytes.size(), reason);
}
#endif
