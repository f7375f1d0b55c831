#include "platform/serial_ports.h"

#include "platform/internal/serial_port_files.h"
#include "platform/serial_link.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

#ifndef Q_OS_WIN
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>
#endif

QString portNameToOpen(const QString& systemName) {
    const QFileInfo info(systemName);
    return info.isSymLink() ? info.canonicalFilePath() : systemName;
}

namespace {

QString descriptionOf(const QSerialPortInfo& info) {
    QStringList parts{info.description(), info.manufacturer()};
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

} // namespace

#ifdef Q_OS_WIN

// Windows opens a COM port for one program at a time and names no holder: access denied
// means another program has it.
PortDiagnosis diagnoseSystemPort(const QString& systemName) {
    PortDiagnosis d;
    d.systemName = systemName;
    QSerialPort port(systemName);
    if (port.open(QIODevice::ReadWrite)) {
        port.close();
        d.state = PortState::Free;
        return d;
    }
    d.reason = port.errorString();
    switch (port.error()) {
    case QSerialPort::DeviceNotFoundError:
        d.state = PortState::Missing;
        break;
    case QSerialPort::PermissionError:
        d.state = PortState::Held;
        break;
    default:
        d.state = PortState::Failed;
        break;
    }
    return d;
}

#else

namespace {

// The folders Qt looks in for a free lock folder, in its order.
const QStringList kLockFolders = {QStringLiteral("/var/lock"),
                                  QStringLiteral("/etc/locks"),
                                  QStringLiteral("/var/spool/locks"),
                                  QStringLiteral("/var/spool/uucp"),
                                  QStringLiteral("/tmp"),
                                  QStringLiteral("/var/tmp"),
                                  QStringLiteral("/var/lock/lockdev"),
                                  QStringLiteral("/run/lock")};

const QStringList kStableLinkFolders = {QStringLiteral("/dev/serial/by-id"),
                                        QStringLiteral("/dev/serial/by-path")};
const QString kTtyClassFolder = QStringLiteral("/sys/class/tty");

const QString kDevFolder = QStringLiteral("/dev/");
const QString kPtyFolder = QStringLiteral("/dev/pts/");

struct CloseDirectory {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using Directory = std::unique_ptr<DIR, CloseDirectory>;

Directory openDirectory(const QByteArray& path) {
    return Directory(::opendir(path.constData()));
}

QString systemWords(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray linkTarget(int folder, const char* name) {
    char target[4096];
    const ssize_t length = ::readlinkat(folder, name, target, sizeof target);
    return length > 0 ? QByteArray(target, length) : QByteArray();
}

bool isProcessId(const char* name) {
    return *name != '\0' &&
           std::all_of(name, name + std::strlen(name), [](char c) { return c >= '0' && c <= '9'; });
}

// What a lock file says of its owner. Qt writes the process id, the program's name and the
// host's name, a line each; lockdev writes the process id alone.
struct LockOwner {
    qint64 pid = 0;
    QString program;
};

std::optional<LockOwner> lockOwner(const QString& lockFile) {
    QFile file(lockFile);
    if (lockFile.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool isNumber = false;
    const qint64 pid = file.readLine().trimmed().toLongLong(&isNumber);
    if (!isNumber || pid <= 0)
        return std::nullopt;
    return LockOwner{pid, QFileInfo(QString::fromUtf8(file.readLine().trimmed())).fileName()};
}

// The file name of the program the process runs, as Qt names programs in its lock files;
// empty when the process runs none (a kernel thread, a process being reaped), none when
// this account may not see it (another account's process).
std::optional<QString> executableOf(qint64 pid) {
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    char target[4096];
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length < 0)
        return errno == EACCES || errno == EPERM ? std::nullopt : std::optional(QString());
    QByteArray path(target, length);
    // A program replaced on disk since it started (an update) still runs as itself.
    const QByteArray replaced = " (deleted)";
    if (path.endsWith(replaced))
        path.chop(replaced.size());
    return QFileInfo(QFile::decodeName(path)).fileName();
}

// Whether the lock file's owner still holds it. Qt takes a lock file over unless the process
// it names runs and runs the program it names: a process id another program has taken since
// holds nothing. A process of another account whose program this account may not see keeps
// its lock: Qt writes to a lock file it takes over, and may not write to that account's.
bool holdsLock(const LockOwner& owner) {
    if (::kill(static_cast<pid_t>(owner.pid), 0) != 0 && errno == ESRCH)
        return false;
    const std::optional<QString> program = executableOf(owner.pid);
    return !program || *program == owner.program;
}

// Whether this account may take a lock file over as Qt does: open it for writing and remove
// it. The sticky lock folders let only a file's owner remove it.
bool mayTakeOver(const QString& lockFile) {
    const QByteArray file = QFile::encodeName(lockFile);
    const QByteArray folder = QFile::encodeName(QFileInfo(lockFile).absolutePath());
    struct stat fileStatus {};
    struct stat folderStatus {};
    if (::stat(file.constData(), &fileStatus) != 0 ||
        ::stat(folder.constData(), &folderStatus) != 0)
        return true; // gone meanwhile: nothing is left to take over
    if (::faccessat(AT_FDCWD, file.constData(), W_OK, AT_EACCESS) != 0 ||
        ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return false;
    const uid_t self = ::geteuid();
    return self == 0 || !(folderStatus.st_mode & S_ISVTX) || fileStatus.st_uid == self ||
           folderStatus.st_uid == self;
}

// The process holding an flock on the device (as picocom holds its port), from the system's
// table of locks, which names the holders of every account.
std::optional<qint64> flockHolder(const QString& location) {
    struct stat device {};
    QFile locks(QStringLiteral("/proc/locks"));
    if (::stat(QFile::encodeName(location).constData(), &device) != 0 ||
        !locks.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "1: FLOCK  ADVISORY  WRITE 4321 00:1a:5 0 EOF": the file as major:minor:inode of its
    // file system; lines of waiting processes carry "->" and hold nothing.
    for (QByteArray line = locks.readLine(); !line.isEmpty(); line = locks.readLine()) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields[1] != "FLOCK")
            continue;
        const QList<QByteArray> file = fields[5].split(':');
        bool valid[3] = {};
        if (file.size() == 3 && file[0].toUInt(&valid[0], 16) == major(device.st_dev) &&
            file[1].toUInt(&valid[1], 16) == minor(device.st_dev) &&
            file[2].toULongLong(&valid[2]) == device.st_ino && valid[0] && valid[1] && valid[2])
            return fields[4].toLongLong();
    }
    return std::nullopt;
}

QString programOf(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).simplified()
                                          : QString();
}

PortHolder holderOf(qint64 pid) {
    return {pid, programOf(pid)};
}

// The pseudo-terminal number of /dev/pts/N.
std::optional<int> ptyIndexOf(const QString& device) {
    if (!device.startsWith(kPtyFolder))
        return std::nullopt;
    bool isNumber = false;
    const int index = device.mid(kPtyFolder.size()).toInt(&isNumber);
    return isNumber ? std::optional(index) : std::nullopt;
}

// The pseudo-terminal a master descriptor of the process drives ("tty-index" of its fdinfo).
std::optional<int> ptyIndexOfMaster(const QByteArray& pid, const char* fd) {
    QFile info(
        QStringLiteral("/proc/%1/fdinfo/%2").arg(QString::fromLatin1(pid), QLatin1String(fd)));
    if (!info.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray field = QByteArrayLiteral("tty-index:");
    for (QByteArray line = info.readLine(); !line.isEmpty(); line = info.readLine()) {
        if (!line.startsWith(field))
            continue;
        bool isNumber = false;
        const int index = line.mid(field.size()).trimmed().toInt(&isNumber);
        return isNumber ? std::optional(index) : std::nullopt;
    }
    return std::nullopt;
}

// A process that has the device open, as far as this account may look into other
// processes. The process that drives a pseudo-terminal's master end (the simulator) is the
// line's far end, not a holder of it.
std::optional<qint64> processHolding(const QString& device) {
    const QByteArray target = QFile::encodeName(device);
    const std::optional<int> ptyIndex = ptyIndexOf(device);
    const Directory processes = openDirectory("/proc");
    if (!processes)
        return std::nullopt;
    while (const dirent* process = ::readdir(processes.get())) {
        if (!isProcessId(process->d_name))
            continue;
        const QByteArray pid(process->d_name);
        const Directory fds = openDirectory("/proc/" + pid + "/fd");
        if (!fds)
            continue; // another account's process
        bool holds = false;
        bool drivesFarEnd = false;
        while (const dirent* fd = ::readdir(fds.get())) {
            const QByteArray opened = linkTarget(::dirfd(fds.get()), fd->d_name);
            if (opened == target)
                holds = true;
            else if (ptyIndex && opened.endsWith("/ptmx"))
                drivesFarEnd = drivesFarEnd || ptyIndexOfMaster(pid, fd->d_name) == ptyIndex;
        }
        if (holds && !drivesFarEnd)
            return pid.toLongLong();
    }
    return std::nullopt;
}

struct BriefOpening {
    int error = 0;          // errno of the failed opening, 0 when it opened
    bool exclusive = false; // opened all the same (root may), but another holds it exclusively
    bool flocked = false;   // another program holds an flock on it
};

// Opens the device as Qt does and closes it again. Exclusivity is not taken: for so short a
// time it would protect nothing, and clearing it again could clear another holder's.
BriefOpening openBriefly(const QString& location) {
    const int fd =
        ::open(QFile::encodeName(location).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {errno};
    BriefOpening opening;
    termios settings{};
    // Anything but a terminal fails here, as it does in Qt's opening.
    if (::tcgetattr(fd, &settings) != 0)
        opening.error = errno;
#ifdef TIOCGEXCL
    int exclusive = 0;
    opening.exclusive = opening.error == 0 && ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive;
#endif
    // Taken for no longer than the test: the closing releases it.
    opening.flocked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return opening;
}

bool meansMissing(int error) {
    // ENOTTY: the name is a file, but no terminal.
    return error == ENOENT || error == ENODEV || error == ENXIO || error == ENOTDIR ||
           error == ENOTTY;
}

PortState stateOfFailure(int error) {
    if (meansMissing(error))
        return PortState::Missing;
    if (error == EACCES || error == EPERM)
        return PortState::NotPermitted;
    if (error == EBUSY)
        return PortState::Held;
    return PortState::Failed;
}

} // namespace

QString deviceLocation(const QString& portName) {
    const bool isPath =
        portName.startsWith(u'/') || portName.startsWith(u"./") || portName.startsWith(u"../");
    return isPath ? portName : kDevFolder + portName;
}

QString lockFileOf(const QString& location) {
    QString name = location.startsWith(kDevFolder) ? location.mid(kDevFolder.size()) : location;
    name = QStringLiteral("/LCK..") + name.replace(u'/', u'_');
    for (const QString& folder : kLockFolders) {
        const QFileInfo info(folder);
        QString path = folder + name;
        if (info.isReadable() && (QFile::exists(path) || info.isWritable()))
            return path;
    }
    return {};
}

QStringList linksTo(const QString& device, const QStringList& folders) {
    QStringList links;
    for (const QString& folder : folders) {
        for (const QFileInfo& link : QDir(folder).entryInfoList(QDir::Files | QDir::System)) {
            if (link.isSymLink() && link.canonicalFilePath() == device)
                links << link.absoluteFilePath();
        }
    }
    return links;
}

std::optional<int> latencyTimerOf(const QString& ttyName, const QString& ttyClassFolder) {
    QFile timer(ttyClassFolder + u'/' + ttyName + QStringLiteral("/device/latency_timer"));
    if (!timer.open(QIODevice::ReadOnly))
        return std::nullopt;
    bool isNumber = false;
    const int ms = timer.readAll().trimmed().toInt(&isNumber);
    return isNumber ? std::optional(ms) : std::nullopt;
}

PortDiagnosis diagnoseSystemPort(const QString& systemName) {
    PortDiagnosis d;
    d.systemName = systemName;
    const QString opened = portNameToOpen(systemName);
    if (opened.isEmpty()) {
        d.state = PortState::Missing;
        d.reason = systemWords(ENOENT);
        return d;
    }
    const QString location = deviceLocation(opened);
    const QString lockFile = lockFileOf(location);
    std::optional<LockOwner> lockHolder = lockOwner(lockFile);
    if (lockHolder && !holdsLock(*lockHolder)) {
        d.staleLockFile = lockFile;
        lockHolder.reset();
    }

    const BriefOpening opening = openBriefly(location);
    d.reason = opening.error ? systemWords(opening.error) : QString();
    d.state = opening.error ? stateOfFailure(opening.error) : PortState::Free;
    if (d.state == PortState::Missing)
        return d;
    // Qt refuses a port locked by a running process before it opens the device.
    if (lockHolder) {
        d.state = PortState::Held;
        d.holder = holderOf(lockHolder->pid);
        d.reason = QStringLiteral("locked in %1").arg(lockFile);
        return d;
    }
    // Nor does Qt open it past a lock file it may not take over, however stale.
    if (!d.staleLockFile.isEmpty() && !mayTakeOver(d.staleLockFile)) {
        d.state = PortState::Locked;
        d.reason = QStringLiteral("locked in %1, which this account may not remove").arg(lockFile);
        return d;
    }
    // The opening does not see a holder without exclusivity, nor one root opens past.
    if (d.state == PortState::Held || d.state == PortState::Free) {
        const QString device = QFileInfo(location).canonicalFilePath();
        const std::optional<qint64> pid =
            opening.flocked ? flockHolder(device) : processHolding(device);
        if (opening.flocked)
            d.reason = QStringLiteral("locked with flock");
        if (pid) {
            d.state = PortState::Held;
            d.holder = holderOf(*pid);
        } else if (opening.exclusive || opening.flocked) {
            d.state = PortState::Held;
        }
    }
    return d;
}

#endif

std::vector<SerialPortEntry> listSerialPorts() {
    std::vector<SerialPortEntry> entries;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortEntry entry;
        entry.description = descriptionOf(info);
        if (info.hasVendorIdentifier())
            entry.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            entry.productId = info.productIdentifier();
#ifdef Q_OS_WIN
        // COM ports are named as com_port names them; Windows keeps no other names.
        entry.systemName = info.portName();
#else
        entry.systemName = info.systemLocation();
        entry.stableNames = linksTo(entry.systemName, kStableLinkFolders);
        entry.latencyTimerMs = latencyTimerOf(info.portName(), kTtyClassFolder);
#endif
        entries.push_back(entry);
    }
    return entries;
}

QString holderText(const PortHolder& holder) {
    return holder.program.isEmpty()
               ? QStringLiteral("process %1").arg(holder.pid)
               : QStringLiteral("process %1 (%2)").arg(holder.pid).arg(holder.program);
}

QString lockFileFix(const QString& lockFile) {
    return QStringLiteral("make sure which process left %1 (its first line is the process id) "
                          "and that it no longer uses the port, then remove it: rm %1")
        .arg(lockFile);
}

PortDiagnosis diagnosePort(const QString& portNumber) {
    const QString systemName = serialPortName(portNumber);
    if (systemName.isEmpty())
        return {PortState::Unset, systemName, {}, {}, {}};
    return diagnoseSystemPort(systemName);
}
