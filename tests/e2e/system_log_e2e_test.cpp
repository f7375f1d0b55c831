// The run's line in the system log, as the machine's log daemon receives it on /dev/log.
//
// The program runs in a mount namespace of its own, whose /dev holds the machine's devices and,
// as "log", a datagram socket of the test's: the test is the log daemon.

#include "job_fixture.h"

#include <QProcess>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A log daemon's socket that the test reads when it likes, or never.
class LogSocket {
public:
    explicit LogSocket(const QString& path) : path_(path) {
        handle_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        bound_ = handle_ >= 0 &&
                 ::bind(handle_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~LogSocket() {
        if (handle_ >= 0)
            ::close(handle_);
    }
    LogSocket(const LogSocket&) = delete;
    LogSocket& operator=(const LogSocket&) = delete;

    bool bound() const { return bound_; }
    const QString& path() const { return path_; }

    // The messages received so far, each one datagram.
    QList<QByteArray> received() {
        QList<QByteArray> messages;
        char buffer[65536];
        for (;;) {
            const ssize_t size = ::recv(handle_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (size < 0)
                return messages;
            messages << QByteArray(buffer, size);
        }
    }

    // Fills the socket's queue, as a daemon that has stopped reading leaves it; how many
    // messages it took.
    int fillUp() {
        const int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path_);
        std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
        const QByteArray filler(512, 'x');
        int sent = 0;
        while (::sendto(sender, filler.constData(), static_cast<std::size_t>(filler.size()), 0,
                        reinterpret_cast<const sockaddr*>(&address), sizeof address) > 0)
            ++sent;
        ::close(sender);
        return sent;
    }

private:
    QString path_;
    int handle_ = -1;
    bool bound_ = false;
};

// Runs its command in a mount namespace whose /dev is a fresh one with a link to each of the
// machine's devices, and /dev/log a link to the socket. An account other than the superuser
// gets the namespace inside a user namespace of its own.
QStringList namespaceWrapper(const QString& machineDevices, const QString& socket) {
    const QString script =
        QStringLiteral("set -e; mount --make-rprivate /; mount --rbind /dev \"$1\"; "
                       "mount -t tmpfs devodiv-test-dev /dev; "
                       "for device in \"$1\"/*; do ln -s \"$device\" /dev/; done; "
                       "ln -sfn \"$2\" /dev/log; shift 2; exec \"$@\"");
    QStringList wrapper{QStringLiteral("unshare")};
    if (::geteuid() != 0)
        wrapper << QStringLiteral("--map-root-user");
    wrapper << QStringLiteral("--mount") << QStringLiteral("sh") << QStringLiteral("-c") << script
            << QStringLiteral("sh") << machineDevices << socket;
    return wrapper;
}

// Whether this machine lets the test make such a namespace.
bool namespacesAvailable(const QString& machineDevices, const QString& socket) {
    QProcess probe;
    probe.start(
        namespaceWrapper(machineDevices, socket).front(),
        namespaceWrapper(machineDevices, socket).mid(1) +
            QStringList{QStringLiteral("test"), QStringLiteral("-S"), QStringLiteral("/dev/log")});
    return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
           probe.exitCode() == 0;
}

// "<priority>Mmm dd hh:mm:ss devodiv[pid]: message", as syslog daemons and journald read it.
const QRegularExpression kSyslogMessage(
    QStringLiteral(R"(^<(\d+)>[A-Z][a-z]{2} [ \d]\d \d\d:\d\d:\d\d devodiv\[(\d+)\]: (.*)$)"),
    QRegularExpression::DotMatchesEverythingOption);

struct LoggedLine {
    int priority;
    QString text;
};

class SystemLog : public JobFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(work.path()).mkdir(QStringLiteral("dev")));
        ASSERT_TRUE(daemon.bound()) << std::strerror(errno);
        if (!namespacesAvailable(machineDevices(), daemon.path()))
            GTEST_SKIP() << "no mount namespace here (unshare --mount refused): the program "
                            "cannot be given a /dev/log of the test's";
    }

    QString machineDevices() const { return work.filePath(QStringLiteral("dev")); }

    // Runs the job to its end in the namespace; its exit status.
    int runJob(const QString& arguments) {
        run.startUnder(namespaceWrapper(machineDevices(), daemon.path()), {arguments});
        return run.finish(30s);
    }

    // The lines received, each read from its syslog message.
    QList<LoggedLine> loggedLines() {
        QList<LoggedLine> lines;
        for (const QByteArray& message : daemon.received()) {
            const QRegularExpressionMatch m = kSyslogMessage.match(QString::fromUtf8(message));
            EXPECT_TRUE(m.hasMatch()) << message.toStdString();
            if (m.hasMatch())
                lines << LoggedLine{m.captured(1).toInt(), m.captured(3)};
        }
        return lines;
    }

    QTemporaryDir work;
    LogSocket daemon{work.filePath(QStringLiteral("log"))};
};

struct LogCase {
    const char* name;
    const char* scenario;
    const char* outcome;
    int priority; // the user facility's 8 and the severity
    const char* line;
    QStringList statuses; // the record's
};

void PrintTo(const LogCase& c, std::ostream* os) {
    *os << c.name;
}

class SystemLogLine : public SystemLog, public testing::WithParamInterface<LogCase> {};

// One line per run, at the outcome's severity, with the record's statuses: the device's
// answers to the mode setting among them.
TEST_P(SystemLogLine, ArrivesWithTheRecordsFields) {
    const LogCase& c = GetParam();
    CardSimRun sim(QString::fromLatin1(c.scenario));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    EXPECT_EQ(runJob(QStringLiteral("o")), 0) << run.reports().join(u'\n').toStdString();

    const QList<LoggedLine> lines = loggedLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].priority, c.priority);
    EXPECT_EQ(lines[0].text, QString::fromUtf8(c.line));
    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(records()[0][QStringLiteral("outcome")].toString(), QLatin1String(c.outcome));
    EXPECT_EQ(textsOf(records()[0][QStringLiteral("statuses")]), c.statuses);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, SystemLogLine,
    testing::Values(
        LogCase{"done", "card in\n", "done", 14, R"(outcome=done job=o pattern=A statuses="")", {}},
        LogCase{"mode_setting_refused",
                "card in\nMS status 30\n",
                "failed",
                11,
                R"(outcome=failed job=o pattern=A statuses=30)",
                {"30"}},
        LogCase{"mode_setting_answered_an_unknown_status_first",
                "card in\nMS busy 1 40\n",
                "done",
                14,
                R"(outcome=done job=o pattern=A statuses=40)",
                {"40"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A port that cannot be opened: the port and the system's reason, as the record has them (the
// pattern is not loaded yet).
TEST_F(SystemLog, NamesThePortAndItsReason) {
    CardSimRun sim;
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));
    store.exec("UPDATE devodiv_kanri_TBL SET com_port = '/nonexistent/tty-devodiv'");

    runJob(QStringLiteral("o"));

    const QList<LoggedLine> lines = loggedLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].priority, 11);
    ASSERT_EQ(records().size(), 1);
    const QJsonObject record = records()[0];
    EXPECT_EQ(lines[0].text,
              QStringLiteral(R"(outcome=port-unavailable job=o pattern="" statuses="" )"
                             R"(port=/nonexistent/tty-devodiv reason="%1")")
                  .arg(record[QStringLiteral("reason")].toString()));
}

// A cancel is no failure: the line says so at the notice level.
TEST_F(SystemLog, TellsACancelAsANotice) {
    CardSimRun sim(QStringLiteral("card in\nMS silent\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    run.startUnder(namespaceWrapper(machineDevices(), daemon.path()), {QStringLiteral("o")});
    // The mode setting on the line: the program itself runs, not the namespace's set-up.
    ASSERT_TRUE(sim.waitForHostCommands(1));
    ASSERT_TRUE(run.waitUntilCancelReady());
    run.interrupt();
    EXPECT_EQ(run.finish(30s), 1);

    const QList<LoggedLine> lines = loggedLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].priority, 13);
    EXPECT_EQ(lines[0].text, QStringLiteral(R"(outcome=cancelled job=o pattern=A statuses="")"));
}

TEST_F(SystemLog, SendsNothingWhenTurnedOff) {
    writeSettings("[Result]\nSystemLog=off\n");
    CardSimRun sim(QStringLiteral("card in\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    EXPECT_EQ(runJob(QStringLiteral("o")), 0);

    // The run's line would have been sent before the process ended.
    EXPECT_TRUE(daemon.received().isEmpty());
    EXPECT_EQ(records().size(), 1);
}

// A log daemon that has stopped reading, its queue full: the run ends as it would without
// one, and its record is written.
TEST_F(SystemLog, ADaemonThatDoesNotReadHoldsNothingUp) {
    ASSERT_GT(daemon.fillUp(), 0);
    CardSimRun sim(QStringLiteral("card in\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    run.startUnder(namespaceWrapper(machineDevices(), daemon.path()), {QStringLiteral("o")});
    EXPECT_EQ(run.finish(10s), 0);

    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(records()[0][QStringLiteral("outcome")].toString(), QStringLiteral("done"));
}

} // namespace
