// The terminal or session that started a headless run closes while a card is being printed
// (SIGHUP): the run ends as the cancel button ends it, with the card handed back, the port's
// lock file gone and its record written. A terminal on standard error that has hung up fails
// the reports written there afterwards, and one whose output is stopped refuses them: neither
// holds the job up.

#include "job_fixture.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

// The write job's print waits on the device long enough for the hangup to come inside it.
const QString kSlowPrint = QStringLiteral("card in\nPC delay 500\n");

bool printStarted(const QList<QJsonObject>& lines) {
    return std::any_of(lines.begin(), lines.end(), [](const QJsonObject& line) {
        return line.value(QStringLiteral("text")) == QStringLiteral("PC");
    });
}

// A pseudo-terminal that the program gets as its controlling terminal, on standard input and
// standard error, as a shell in a terminal window starts it; the test holds the terminal's
// side, and closes it as the window closes.
class Terminal {
public:
    Terminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            ADD_FAILURE() << "no pseudo-terminal";
            return;
        }
        // The program's side, handed on by its number; the test's copy goes after the start.
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        ::fcntl(master_, F_SETFL, O_NONBLOCK);
    }
    ~Terminal() {
        closeProgramSide();
        close();
    }

    // What starts the program in a session of its own on the terminal.
    QStringList asControllingTerminal() const {
        return {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                QStringLiteral("exec 0<&%1 2>&%1 %1>&- setsid -w -c \"$0\" \"$@\"").arg(slave_)};
    }

    void closeProgramSide() {
        if (slave_ >= 0)
            ::close(slave_);
        slave_ = -1;
    }

    // What the program has written on the terminal so far.
    QByteArray read() {
        char block[4096];
        ssize_t count = 0;
        while ((count = ::read(master_, block, sizeof block)) > 0)
            shown_.append(block, count);
        return shown_;
    }

    // Ctrl+S typed in the terminal: its output stops until Ctrl+Q.
    void stopOutput() {
        const char stop = '\x13';
        if (::write(master_, &stop, 1) != 1)
            ADD_FAILURE() << "the terminal took no Ctrl+S";
    }

    // The terminal window closes: the program's side hangs up.
    void close() {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QByteArray shown_;
};

class Hangup : public JobFixture {
protected:
    // The run's one record in jobs.jsonl.
    QJsonObject record() const {
        QFile file(programFolder.filePath(QStringLiteral("jobs.jsonl")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        EXPECT_EQ(lines.size(), 1);
        return QJsonDocument::fromJson(lines.back()).object();
    }

    // Runs a write job and, once the print has started, ends its terminal or session with
    // `hangUp`; then the run ends as a cancel, with the card out and the port free.
    void expectCancelledWhilePrinting(const QStringList& wrapper,
                                      const std::function<void()>& hangUp) {
        CardSimRun sim(kSlowPrint);
        ASSERT_TRUE(sim.ready());
        useDevice(sim, QStringLiteral("A"));

        run.startUnder(wrapper, {QStringLiteral("w00012345")});
        ASSERT_TRUE(sim.waitForTranscript(printStarted))
            << "sent: " << sim.hostEchoes().join(u' ').toStdString() << "\n"
            << run.reports().join(u'\n').toStdString();
        const QString lock = sim.portLockFile();
        ASSERT_FALSE(lock.isEmpty()) << "the open port's lock file was not found";
        hangUp();

        EXPECT_EQ(run.finish(), 1);
        sim.stop();
        const QStringList echoes = sim.hostEchoes();
        EXPECT_EQ(echoes.mid(echoes.indexOf(QStringLiteral("PC")) + 1),
                  (QStringList{"MS", "CO", "CL"}))
            << "what went out after the print's start";
        EXPECT_EQ(countEvents(sim, "ejected"), 1);
        EXPECT_EQ(record()[QStringLiteral("outcome")].toString(), QStringLiteral("cancelled"));
        EXPECT_FALSE(QFile::exists(lock));
        QFile::remove(lock);
    }
};

TEST_F(Hangup, WhilePrintingEndsAsCancelledWithTheCardHandedBack) {
    const QString pidFile = programFolder.filePath(QStringLiteral("pid"));
    // The program's process id, left by the shell that becomes the program.
    const QStringList withPidFile{
        QStringLiteral("/bin/sh"), QStringLiteral("-c"),
        QStringLiteral("echo $$ >'%1' && exec \"$0\" \"$@\"").arg(pidFile)};
    expectCancelledWhilePrinting(withPidFile, [&] {
        QFile file(pidFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto pid = static_cast<pid_t>(file.readAll().trimmed().toLong());
        ASSERT_GT(pid, 0);
        // The shell in a closing terminal passes its own hangup on to its job, beside the
        // system's: the second comes while the card is being handed back and changes nothing.
        ::kill(pid, SIGHUP);
        QThread::msleep(100);
        ::kill(pid, SIGHUP);
    });
}

// The terminal window that started the run closes: the system hangs up the terminal, which
// sends SIGHUP and fails every later write on standard error (EIO).
TEST_F(Hangup, OfTheControllingTerminalEndsAsCancelledWithTheCardHandedBack) {
    Terminal terminal;
    const QStringList wrapper = terminal.asControllingTerminal();
    expectCancelledWhilePrinting(wrapper, [&] {
        terminal.closeProgramSide();
        EXPECT_TRUE(terminal.read().contains("status: メンバーズカードを入れてください\r\n"))
            << "nothing on the terminal";
        terminal.close();
    });
}

using StoppedTerminal = JobFixture;

TEST_F(StoppedTerminal, OnStandardErrorHoldsNoJobUp) {
    CardSimRun sim(kGoodCard);
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));
    Terminal terminal;
    terminal.stopOutput();

    run.startUnder(terminal.asControllingTerminal(), {QStringLiteral("x")});
    terminal.closeProgramSide();
    EXPECT_EQ(run.finish(std::chrono::seconds(10)), 0);
    sim.stop();
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
    EXPECT_EQ(readData(), kGoodCardStored);
}

} // namespace
