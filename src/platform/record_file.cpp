#include "record_file.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
bool appendRecord(const QString& path, const QByteArray& record) {
    // Appending access alone makes every write land at the end, whoever else writes.
    const HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), FILE_APPEND_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, record.constData(), DWORD(record.size()), &written, nullptr) &&
                    written == DWORD(record.size());
    CloseHandle(file);
    return ok;
}
#else
bool appendRecord(const QString& path, const QByteArray& record) {
    constexpr mode_t kGroupWritable = 0664;
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kGroupWritable);
    if (fd < 0)
        return false;
    // The umask of the account that happens to create the file must not lock the others out.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() && !(info.st_mode & S_IWGRP))
        ::fchmod(fd, (info.st_mode & 07777) | S_IRGRP | S_IWGRP);
    const ssize_t written = ::write(fd, record.constData(), size_t(record.size()));
    ::close(fd);
    return written == record.size();
}
#endif
