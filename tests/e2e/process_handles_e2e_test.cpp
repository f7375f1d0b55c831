// The process as a front system may start and end it: with its standard handles closed, with
// a reader of standard error (a pipe or a socket) that has gone or never reads, and ended by
// SIGTERM. A job runs to its end with the card handed back, or ends as cancelled; it is never
// killed on the way.

#include "job_fixture.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A pipe or a socket for the program's standard error, handed to it by its number; the test
// holds the reader, or lets it go.
class ErrorPipe {
public:
    enum Kind { Pipe, Socket };
    explicit ErrorPipe(Kind kind = Pipe) {
        if ((kind == Pipe ? ::pipe(ends_) : ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends_)) != 0)
            ADD_FAILURE() << "no pipe or socket";
        ::fcntl(ends_[0], F_SETFD, FD_CLOEXEC);
    }
    ~ErrorPipe() {
        for (const int end : ends_)
            if (end >= 0)
                ::close(end);
    }

    void closeReader() {
        ::close(ends_[0]);
        ends_[0] = -1;
    }

    // Filled to the last page; nobody will read it. The writer blocks again afterwards, as a
    // front system's pipe does.
    void fill() {
        ::fcntl(ends_[1], F_SETFL, O_NONBLOCK);
        const QByteArray block(4096, 'x');
        while (::write(ends_[1], block.constData(), block.size()) > 0) {
        }
        ::fcntl(ends_[1], F_SETFL, 0);
    }

    // What starts the program with the pipe as its standard error.
    QStringList asStandardError() const {
        return {QStringLiteral("/bin/bash"), QStringLiteral("-c"),
                QStringLiteral("exec 2>&%1 %1>&- \"$0\" \"$@\"").arg(ends_[1])};
    }

private:
    int ends_[2] = {-1, -1};
};

const QStringList kWithHandlesClosed{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                     QStringLiteral("exec 0<&- 1>&- 2>&- \"$0\" \"$@\"")};

enum class Handles { ClosedAtStart, ErrorReaderGone, ErrorPipeFull, ErrorSocketFull };

struct HandleCase {
    Handles handles;
    const char* name;
    const char* job;
};

void PrintTo(const HandleCase& c, std::ostream* os) {
    *os << c.name << " " << c.job;
}

const HandleCase kHandleCases[] = {
    {Handles::ClosedAtStart, "ClosedAtStart", "o"},
    {Handles::ClosedAtStart, "ClosedAtStart", "x"},
    {Handles::ErrorReaderGone, "ErrorReaderGone", "o"},
    {Handles::ErrorReaderGone, "ErrorReaderGone", "x"},
    {Handles::ErrorPipeFull, "ErrorPipeFull", "o"},
    {Handles::ErrorPipeFull, "ErrorPipeFull", "x"},
    {Handles::ErrorSocketFull, "ErrorSocketFull", "o"},
    {Handles::ErrorSocketFull, "ErrorSocketFull", "x"},
};

class StandardHandles : public JobFixture, public testing::WithParamInterface<HandleCase> {};

TEST_P(StandardHandles, TheJobRunsToItsEndAndHandsTheCardBack) {
    const HandleCase& c = GetParam();
    CardSimRun sim(kGoodCard);
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    ErrorPipe errorPipe(c.handles == Handles::ErrorSocketFull ? ErrorPipe::Socket
                                                              : ErrorPipe::Pipe);
    QStringList wrapper;
    switch (c.handles) {
    case Handles::ClosedAtStart:
        wrapper = kWithHandlesClosed;
        break;
    case Handles::ErrorReaderGone:
        errorPipe.closeReader();
        wrapper = errorPipe.asStandardError();
        break;
    case Handles::ErrorPipeFull:
    case Handles::ErrorSocketFull:
        errorPipe.fill();
        wrapper = errorPipe.asStandardError();
        break;
    }
    run.startUnder(wrapper, {QString::fromLatin1(c.job)});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    EXPECT_EQ(countEvents(sim, "ejected"), 1);
    if (c.job == std::string_view("x")) {
        EXPECT_EQ(readData(), kGoodCardStored);
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, StandardHandles, testing::ValuesIn(kHandleCases),
                         [](const testing::TestParamInfo<HandleCase>& info) {
                             return std::string(info.param.name) + "_" + info.param.job;
                         });

bool waitForFile(const QString& path) {
    for (int waited = 0; waited < 10000 && !QFile::exists(path); waited += 10)
        QThread::msleep(10);
    return QFile::exists(path);
}

class Terminate : public JobFixture {
protected:
    void usePortThatCannotBeOpened() {
        store.exec("UPDATE devodiv_kanri_TBL SET com_port = ?, patern = 'A'",
                   {programFolder.filePath(QStringLiteral("no-such-port"))});
    }
};

TEST_F(Terminate, EndsARunWaitingForTheCancelButtonAsCancelled) {
    // Headless, only a run given a text that is no job waits for the button; no job opens
    // the port.
    usePortThatCannotBeOpened();
    run.start({QStringLiteral("q")});
    ASSERT_TRUE(run.waitForReport(QStringLiteral("note: no job: the argument text starts with "
                                                 "\"q\", not with a job letter (w, r, x, o, e)")))
        << run.reports().join(u'\n').toStdString();
    run.terminate();
    EXPECT_EQ(run.finish(), 1);
}

TEST_F(Terminate, EndsAWindowWaitingOnItsBoxAsCancelled) {
    usePortThatCannotBeOpened();
    const QString picture = programFolder.filePath(QStringLiteral("window.png"));
    run.showWindow(picture);
    run.start({QStringLiteral("o")});
    // The window shows itself, and leaves its picture, once the program listens for the signal.
    ASSERT_TRUE(waitForFile(picture));
    // The port failure's box then holds the job: nobody confirms it on the offscreen platform.
    QThread::msleep(300);
    ASSERT_TRUE(run.running());
    run.terminate();
    EXPECT_EQ(run.finish(), 1);
}

TEST_F(Terminate, DuringAWaitLeavesNoLockOnThePort) {
    CardSimRun sim(QStringLiteral("card in\nMS silent\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));
    run.start({QStringLiteral("o")});
    ASSERT_TRUE(sim.waitForHostCommands(1));
    const QString lock = sim.portLockFile();
    ASSERT_FALSE(lock.isEmpty()) << "the open port's lock file was not found";

    run.terminate();
    EXPECT_EQ(run.finish(), 1);
    EXPECT_FALSE(QFile::exists(lock));
    QFile::remove(lock);
}

} // namespace
