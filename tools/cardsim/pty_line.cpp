/*
 * Opens a pseudo-terminal pair, keeps a raw slave descriptor of its own open, watches the slave's
 * path with inotify so the host's opens and closes arrive as events, and can point a symlink at
 * the slave. If any step of the constructor throws, it closes whatever it had opened, and the
 * destructor removes the link only while the link still points at this slave. read, write and
 * hostChanges work on nonblocking descriptors and return only what is there now. After pull closes
 * the pair, read returns empty and write returns 0.
 */
#include "pty_line.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace cardsim {

namespace {

// Reads errno for its message, so it must be called right after the failing call, before anything
// else can change errno.
[[noreturn]] void failWithErrno(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Resets the descriptor to -1 and skips -1, so closing twice is harmless; the constructor's
// cleanup and the destructor both rely on this.
void closeDescriptor(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Raw from the start: the host's frames must not be echoed back nor its bytes changed
// before its own port settings are applied.
void makeRaw(int fd) {
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0)
        failWithErrno("tcgetattr");
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B9600);
    ::cfsetospeed(&settings, B9600);
    // cfmakeraw cleared parity, and PARENB turns it back on; CLOCAL lets an open go ahead without
    // waiting for modem lines.
    settings.c_cflag |= PARENB | CLOCAL | CREAD;
    if (::tcsetattr(fd, TCSANOW, &settings) != 0)
        failWithErrno("tcsetattr");
}

} // namespace

PtyLine::PtyLine(const QString& linkPath) : linkPath(linkPath) {
    try {
        // O_NONBLOCK makes read and write return at once when nothing waits or the buffer is full,
        // which is how read's loop ends.
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            failWithErrno("posix_openpt");
        char name[128];
        if (::ptsname_r(master, name, sizeof name) != 0)
            failWithErrno("ptsname");
        slavePath = QString::fromLocal8Bit(name);
        slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0)
            failWithErrno("open slave");
        makeRaw(slave);

        // Watched after our own opening, so that every notification is the host's.
        notifications = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // IN_CLOSE in hostChanges covers both close kinds watched here.
        if (notifications < 0 ||
            ::inotify_add_watch(notifications, name, IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) <
                0)
            failWithErrno("inotify");

        // An empty path means no link, and path() then gives the slave's own name.
        if (!linkPath.isEmpty()) {
            const QFileInfo existing(linkPath);
            if (existing.exists() && !existing.isSymLink())
                throw std::runtime_error(linkPath.toStdString() + " exists and is not a link");
            if (existing.isSymLink())
                QFile::remove(linkPath);
            if (::symlink(name, QFile::encodeName(linkPath).constData()) != 0)
                failWithErrno("symlink");
        }
    } catch (...) {
        // Each descriptor is still -1 if its step was never reached, so cleanup works after a
        // failure at any point.
        closeDescriptor(notifications);
        closeDescriptor(slave);
        closeDescriptor(master);
        throw;
    }
}

PtyLine::~PtyLine() {
    // Only our own link goes; a later simulator may have taken the path over.
    if (!linkPath.isEmpty() && QFileInfo(linkPath).symLinkTarget() == slavePath)
        QFile::remove(linkPath);
    closeDescriptor(notifications);
    closeDescriptor(slave);
    closeDescriptor(master);
}

QString PtyLine::path() const {
    return linkPath.isEmpty() ? slavePath : linkPath;
}

QByteArray PtyLine::read() {
    QByteArray received;
    char buffer[4096];
    // Drains until read gives 0 or -1 (EAGAIN when the queue is empty); after pull, master is -1
    // and nothing is read.
    while (master >= 0) {
        const ssize_t count = ::read(master, buffer, sizeof buffer);
        if (count <= 0)
            break;
        received.append(buffer, count);
    }
    return received;
}

qsizetype PtyLine::write(const QByteArray& bytes) {
    if (master < 0)
        return 0;
    // One write only: a short count leaves the rest of the bytes to the caller.
    const ssize_t count = ::write(master, bytes.constData(), bytes.size());
    return count < 0 ? 0 : count;
}

std::vector<PtyLine::HostChange> PtyLine::hostChanges() {
    std::vector<HostChange> changes;
    // Aligned so that events can be read in place; each event is followed by len bytes of name,
    // which the offset step skips.
    alignas(inotify_event) char buffer[4096];
    ssize_t count;
    while ((count = ::read(notifications, buffer, sizeof buffer)) > 0) {
        for (ssize_t offset = 0; offset < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            if (event->mask & IN_OPEN)
                changes.push_back(HostChange::Opened);
            else if (event->mask & IN_CLOSE)
                changes.push_back(HostChange::Closed);
            offset += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return changes;
}

// Flushing input on the slave drops the bytes the device wrote through the master that no reader
// took.
void PtyLine::discardUnread() {
    ::tcflush(slave, TCIFLUSH);
}

// Only the pair closes; the watch and the link stay, so hostChanges still works and the destructor
// still removes the link.
void PtyLine::pull() {
    closeDescriptor(slave);
    closeDescriptor(master);
}

} // namespace cardsim
