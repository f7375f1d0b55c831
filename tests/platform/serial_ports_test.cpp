// The port diagnosis against real pseudo-terminals, real processes holding them and real
// lock files; the stable links and latency timers against folders made by the test.

#include "ended_child.h"
#include "platform/internal/serial_port_files.h"
#include "platform/serial_link.h"
#include "platform/serial_ports.h"

#include "qt_application.h"
#include "unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

void PrintTo(PortState state, std::ostream* out) {
    static const char* const kNames[] = {"Free", "Unset",  "Missing", "NotPermitted",
                                         "Held", "Locked", "Failed"};
    *out << kNames[static_cast<int>(state)];
}

namespace {

// A pseudo-terminal whose master end the test holds and no other process inherits.
class Pty {
public:
    Pty() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        grantpt(master_);
        unlockpt(master_);
        path_ = QString::fromLocal8Bit(ptsname(master_));
    }
    ~Pty() { ::close(master_); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    const QString& path() const { return path_; }

private:
    int master_;
    QString path_;
};

// How a program keeps others off a terminal: exclusively (TIOCEXCL), or with an flock on
// it, as picocom does.
enum class Hold { Exclusive, Flock };

// A process of its own that holds the terminal open, as a terminal program or another
// serial program does, until the test ends it.
class HoldingProcess {
public:
    explicit HoldingProcess(const QString& device, Hold hold = Hold::Exclusive) {
        int started[2];
        if (::pipe2(started, O_CLOEXEC) != 0)
            return;
        const QByteArray path = QFile::encodeName(device);
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            const bool held =
                fd >= 0 && (hold == Hold::Exclusive ? ::ioctl(fd, TIOCEXCL) == 0
                                                    : ::flock(fd, LOCK_EX | LOCK_NB) == 0);
            if (!held)
                ::_exit(1);
            ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
            ::_exit(1);
        }
        // The pipe's write end closes with the exec: the terminal is held from then on.
        ::close(started[1]);
        char unused;
        [[maybe_unused]] const ssize_t n = ::read(started[0], &unused, 1);
        ::close(started[0]);
    }
    ~HoldingProcess() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    HoldingProcess(const HoldingProcess&) = delete;
    HoldingProcess& operator=(const HoldingProcess&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// The diagnosis names the holding process and its program.
void ExpectHeldBy(const PortDiagnosis& d, const HoldingProcess& holding) {
    EXPECT_EQ(d.state, PortState::Held);
    ASSERT_TRUE(d.holder);
    EXPECT_EQ(d.holder->pid, holding.pid());
    EXPECT_EQ(d.holder->program, QStringLiteral("sleep"));
}

QString programOfThisProcess() {
    QFile comm(QStringLiteral("/proc/self/comm"));
    return comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).simplified()
                                          : QString();
}

class PortDiagnosisTest : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureQtApplication(); }

    QTemporaryDir dir;
    Pty pty;
};

TEST_F(PortDiagnosisTest, NamesThatAreNoDevice) {
    const QString dangling = dir.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("no-such-pty")), dangling));
    const QString plainFile = dir.filePath(QStringLiteral("plain"));
    QFile file(plainFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    const std::vector<std::pair<QString, PortState>> cases = {
        {QString(), PortState::Unset},
        {QStringLiteral("/dev/devodiv-no-such-port"), PortState::Missing},
        // A Windows port name names no device here.
        {QStringLiteral("COM3"), PortState::Missing},
        {dangling, PortState::Missing},
        {plainFile, PortState::Missing},
    };
    for (const auto& [setting, state] : cases) {
        const PortDiagnosis d = diagnosePort(setting);
        EXPECT_EQ(d.state, state) << setting.toStdString();
        EXPECT_EQ(d.systemName, setting);
        EXPECT_FALSE(d.holder);
        EXPECT_EQ(d.reason.isEmpty(), state == PortState::Unset) << d.reason.toStdString();
    }
    EXPECT_EQ(diagnosePort(QStringLiteral("/dev/devodiv-no-such-port")).reason,
              QStringLiteral("No such file or directory"));
}

TEST_F(PortDiagnosisTest, FreeTerminalByItsPathOrALinkToIt) {
    const QString link = dir.filePath(QStringLiteral("com"));
    ASSERT_TRUE(QFile::link(pty.path(), link));
    for (const QString& setting : {pty.path(), link}) {
        const PortDiagnosis d = diagnosePort(setting);
        EXPECT_EQ(d.state, PortState::Free) << d.reason.toStdString();
        EXPECT_EQ(d.systemName, setting);
        EXPECT_TRUE(d.reason.isEmpty());
        EXPECT_FALSE(d.holder);
        EXPECT_TRUE(d.staleLockFile.isEmpty());
    }
}

// The simulator holds both ends of its terminal: the far end is the device, no holder.
TEST_F(PortDiagnosisTest, TheProcessDrivingTheFarEndHoldsNothing) {
    const int slave = ::open(QFile::encodeName(pty.path()).constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    EXPECT_EQ(diagnosePort(pty.path()).state, PortState::Free);
    ::close(slave);
}

TEST_F(PortDiagnosisTest, ProcessHoldingItExclusivelyIsNamed) {
    const HoldingProcess holding(pty.path());
    ASSERT_GT(holding.pid(), 0);
    ExpectHeldBy(diagnosePort(pty.path()), holding);
}

// The program's own serial link takes Qt's lock file, where the diagnosis reads its holder.
TEST_F(PortDiagnosisTest, ProgramHoldingItThroughItsLockFileIsNamed) {
    auto link = makeQtSerialLink();
    link->configure({pty.path(), QStringLiteral("9600,E,8,1"), QStringLiteral("2"), {}});
    ASSERT_TRUE(link->open());
    EXPECT_TRUE(QFile::exists(lockFileOf(pty.path()))) << lockFileOf(pty.path()).toStdString();

    const PortDiagnosis held = diagnosePort(pty.path());
    EXPECT_EQ(held.state, PortState::Held);
    ASSERT_TRUE(held.holder);
    EXPECT_EQ(held.holder->pid, ::getpid());
    EXPECT_EQ(held.holder->program, programOfThisProcess());

    link->close();
    EXPECT_EQ(diagnosePort(pty.path()).state, PortState::Free);
}

TEST_F(PortDiagnosisTest, StaleLockFileIsNamedAndLeft) {
    const QString lockFile = lockFileOf(pty.path());
    if (lockFile.isEmpty())
        GTEST_SKIP() << "no lock folder Qt would use is writable here";
    QFile lock(lockFile);
    if (!lock.open(QIODevice::WriteOnly))
        GTEST_SKIP() << "cannot write " << lockFile.toStdString();
    lock.write(QByteArray::number(EndedProcess()) + "\nminicom\n");
    lock.close();

    const PortDiagnosis d = diagnosePort(pty.path());
    const bool left = QFile::exists(lockFile);
    QFile::remove(lockFile);
    EXPECT_EQ(d.state, PortState::Free);
    EXPECT_EQ(d.staleLockFile, lockFile);
    EXPECT_FALSE(d.holder);
    EXPECT_TRUE(left);
}

// The name Qt records for this process in its lock files: its program's file name.
QByteArray programFileOfThisProcess() {
    return QFile::encodeName(
        QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName());
}

// A lock file as Qt writes it (process id, program, host) is held only while its process
// runs that program: a process id another program has taken since holds nothing, and Qt
// takes such a file over. lockdev writes the process id alone, which names no program Qt
// could find running.
TEST_F(PortDiagnosisTest, ALockIsHeldOnlyByItsProcessRunningItsProgram) {
    const QString lockFile = lockFileOf(pty.path());
    if (lockFile.isEmpty())
        GTEST_SKIP() << "no lock folder Qt would use is writable here";
    const QByteArray self = QByteArray::number(::getpid());
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    struct Case {
        const char* name;
        QByteArray content;
        bool held;
    };
    const Case cases[] = {
        {"its process runs its program",
         self + '\n' + programFileOfThisProcess() + '\n' + host + '\n', true},
        {"its process id runs another program", self + "\ndevodiv\n" + host + '\n', false},
        {"its process has ended", QByteArray::number(EndedProcess()) + "\ndevodiv\n" + host + '\n',
         false},
        {"a process id alone", "     " + self + '\n', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile lock(lockFile);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate))
            << lockFile.toStdString();
        lock.write(c.content);
        lock.close();
        const PortDiagnosis d = diagnosePort(pty.path());
        QFile::remove(lockFile);
        EXPECT_EQ(d.state, c.held ? PortState::Held : PortState::Free) << d.reason.toStdString();
        EXPECT_EQ(d.staleLockFile, c.held ? QString() : lockFile);
        EXPECT_EQ(d.holder.has_value(), c.held);
        if (c.held && d.holder) {
            EXPECT_EQ(d.holder->pid, ::getpid());
        }
    }
}

// Another account's process keeps its lock when this account may not see what it runs: Qt
// could not take that account's file over either.
TEST_F(PortDiagnosisTest, ALockOfAProcessThisAccountMayNotSeeIsHeld) {
    const QString lockFile = lockFileOf(pty.path());
    if (lockFile.isEmpty())
        GTEST_SKIP() << "no lock folder Qt would use is writable here";
    QFile lock(lockFile);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The first process, the superuser's, under a program name it does not run.
    lock.write("1\ndevodiv\n" + QSysInfo::machineHostName().toUtf8() + '\n');
    lock.close();
    ASSERT_EQ(::chmod(QFile::encodeName(pty.path()).constData(), 0666), 0);
    const std::optional<int> state =
        RunUnprivileged([&] { return static_cast<int>(diagnosePort(pty.path()).state); });
    QFile::remove(lockFile);
    ASSERT_TRUE(state) << "cannot run a process as nobody here";
    EXPECT_EQ(static_cast<PortState>(*state), PortState::Held);
}

// A lock file of another account is one Qt may not take over, however stale: the port stays
// closed to this account until the file is removed. The account's own stale file is taken
// over.
TEST_F(PortDiagnosisTest, AStaleLockFileThisAccountMayNotRemoveKeepsThePortLocked) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "making another account's lock file needs the superuser";
    const QString lockFile = lockFileOf(pty.path());
    ASSERT_FALSE(lockFile.isEmpty());
    ASSERT_EQ(::chmod(QFile::encodeName(pty.path()).constData(), 0666), 0);
    constexpr uid_t kDaemon = 1;
    constexpr uid_t kNobody = 65534;
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    struct Case {
        const char* name;
        uid_t owner;
        PortState state;
    };
    for (const Case& c : {Case{"another account's", kDaemon, PortState::Locked},
                          Case{"its own", kNobody, PortState::Free}}) {
        SCOPED_TRACE(c.name);
        QFile lock(lockFile);
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
        lock.write(QByteArray::number(EndedProcess()) + "\nminicom\n" + host + '\n');
        lock.close();
        ASSERT_EQ(::chown(QFile::encodeName(lockFile).constData(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(lockFile).constData(), 0644), 0);
        const std::optional<int> state = RunUnprivileged([&] {
            const PortDiagnosis d = diagnosePort(pty.path());
            return d.staleLockFile == lockFile ? static_cast<int>(d.state) : 99;
        });
        // The superuser takes any stale file over, as Qt does for it.
        const PortDiagnosis asSuperuser = diagnosePort(pty.path());
        QFile::remove(lockFile);
        ASSERT_TRUE(state) << "cannot run a process as nobody here";
        EXPECT_EQ(static_cast<PortState>(*state), c.state);
        EXPECT_EQ(asSuperuser.state, PortState::Free);
    }
}

// An flock on the terminal keeps programs that lock so off it; Qt does not look for one. Its
// holder comes from the system's table of locks, which another account may read too.
TEST_F(PortDiagnosisTest, ProcessHoldingItWithAnFlockIsNamed) {
    const HoldingProcess holding(pty.path(), Hold::Flock);
    ASSERT_GT(holding.pid(), 0);
    ExpectHeldBy(diagnosePort(pty.path()), holding);

    ASSERT_EQ(::chmod(QFile::encodeName(pty.path()).constData(), 0666), 0);
    const std::optional<int> seen = RunUnprivileged([&] {
        const PortDiagnosis other = diagnosePort(pty.path());
        return other.state == PortState::Held && other.holder && other.holder->pid == holding.pid()
                   ? 0
                   : 1;
    });
    ASSERT_TRUE(seen) << "cannot run a process as nobody here";
    EXPECT_EQ(*seen, 0);
}

TEST_F(PortDiagnosisTest, TerminalThisAccountMayNotOpen) {
    ASSERT_EQ(::chmod(QFile::encodeName(pty.path()).constData(), 0), 0);
    if (::geteuid() != 0) {
        const PortDiagnosis d = diagnosePort(pty.path());
        EXPECT_EQ(d.state, PortState::NotPermitted);
        EXPECT_EQ(d.reason, QStringLiteral("Permission denied"));
        return;
    }
    // Root opens anything: the account that may not is played by a child process.
    const std::optional<int> state =
        RunUnprivileged([&] { return static_cast<int>(diagnosePort(pty.path()).state); });
    ASSERT_TRUE(state) << "cannot run a process as nobody here";
    EXPECT_EQ(static_cast<PortState>(*state), PortState::NotPermitted);
}

TEST(SerialPortFiles, StableLinksAreThoseToTheDevice) {
    QTemporaryDir byId;
    QTemporaryDir byPath;
    const Pty pty;
    const Pty other;
    const QString adapter = byId.filePath(QStringLiteral("usb-FTDI_FT232R_A1-if00-port0"));
    const QString slot = byPath.filePath(QStringLiteral("pci-0000:00:14.0-usb-0:2:1.0-port0"));
    ASSERT_TRUE(QFile::link(pty.path(), adapter));
    ASSERT_TRUE(QFile::link(pty.path(), slot));
    ASSERT_TRUE(QFile::link(other.path(), byId.filePath(QStringLiteral("usb-other-port0"))));
    ASSERT_TRUE(QFile::link(byId.filePath(QStringLiteral("gone")),
                            byId.filePath(QStringLiteral("usb-dangling"))));

    EXPECT_EQ(linksTo(pty.path(), {byId.path(), byPath.path(), byId.filePath("none")}),
              QStringList({adapter, slot}));
}

TEST(SerialPortFiles, LatencyTimerWhereTheDriverHasOne) {
    QTemporaryDir ttyClass;
    const auto timerFile = [&](const QString& tty, const QByteArray& content) {
        ASSERT_TRUE(QDir(ttyClass.path()).mkpath(tty + QStringLiteral("/device")));
        QFile file(ttyClass.filePath(tty + QStringLiteral("/device/latency_timer")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    timerFile(QStringLiteral("ttyUSB0"), "16\n");
    timerFile(QStringLiteral("ttyUSB1"), "fast\n");
    ASSERT_TRUE(QDir(ttyClass.path()).mkpath(QStringLiteral("ttyS0/device")));

    EXPECT_EQ(latencyTimerOf(QStringLiteral("ttyUSB0"), ttyClass.path()), 16);
    EXPECT_EQ(latencyTimerOf(QStringLiteral("ttyUSB1"), ttyClass.path()), std::nullopt);
    EXPECT_EQ(latencyTimerOf(QStringLiteral("ttyS0"), ttyClass.path()), std::nullopt);
}

TEST(SerialPortFiles, DeviceLocationAndLockFileFollowQt) {
    EXPECT_EQ(deviceLocation(QStringLiteral("ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(deviceLocation(QStringLiteral("/dev/pts/4")), QStringLiteral("/dev/pts/4"));
    EXPECT_EQ(deviceLocation(QStringLiteral("./com")), QStringLiteral("./com"));
    const QString lockFile = lockFileOf(QStringLiteral("/dev/pts/4"));
    if (lockFile.isEmpty())
        GTEST_SKIP() << "no lock folder Qt would use is writable here";
    EXPECT_TRUE(lockFile.endsWith(QStringLiteral("/LCK..pts_4"))) << lockFile.toStdString();
    EXPECT_EQ(QFileInfo(lockFileOf(QStringLiteral("/dev/ttyUSB0"))).fileName(),
              QStringLiteral("LCK..ttyUSB0"));
}

} // namespace
