// A card reader/writer that starts an answer and never ends it, sending text as fast as the
// line takes it: the program's memory stays flat for the whole response time, and the job
// ends as for a device that does not answer.

#include "cardsim_run.h"
#include "harness.h"
#include "local_store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace std::chrono_literals;

// Far above what the program needs, far below what a frame kept without end would take.
constexpr qint64 kMemoryLimitKb = 60 * 1024;

// Built with the address sanitizer (as this test and the program are in the sanitizer
// build), freed memory waits in the sanitizer's quarantine, hundreds of megabytes, and both
// programs run slower: resident memory says nothing there about what the program keeps.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryTellsWhatIsKept = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryTellsWhatIsKept = false;
#else
constexpr bool kMemoryTellsWhatIsKept = true;
#endif
#else
constexpr bool kMemoryTellsWhatIsKept = true;
#endif

struct Memory {
    qint64 elapsedMs;
    qint64 residentKb; // VmRSS
    qint64 peakKb;     // VmHWM: the most resident memory since the process started
};

// The program's memory as /proc shows it now; none when the process is gone.
std::optional<Memory> MemoryOf(const QString& pid, qint64 elapsedMs) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    Memory memory{elapsedMs, -1, -1};
    for (const QByteArray& line : status.readAll().split('\n')) {
        // "VmRSS:	   41236 kB"
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields[0] == "VmRSS:")
            memory.residentKb = fields[1].toLongLong();
        else if (fields[0] == "VmHWM:")
            memory.peakKb = fields[1].toLongLong();
    }
    if (memory.residentKb < 0 || memory.peakKb < 0)
        return std::nullopt;
    return memory;
}

QString FileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed()
                                          : QString();
}

TEST(UnendingFrame, MemoryStaysFlatAndTheJobEndsWithTheNoAnswerBox) {
    // The reply to the job's first command, MS, is an answer frame without an end.
    CardSimRun sim(QStringLiteral("card in\nMS unending\n"));
    ASSERT_TRUE(sim.ready());
    LocalStore store;
    store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES (?, 'A')", {sim.link()});
    QTemporaryDir programFolder;
    DevodivRun run{store.frontRoot(), programFolder.path()};

    // The shell leaves its process id and becomes the program, so /proc shows the program.
    const QString pidFile = programFolder.filePath(QStringLiteral("pid"));
    run.startUnder({QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("echo $$ >'%1' && exec \"$0\" \"$@\"").arg(pidFile)},
                   {QStringLiteral("o")});
    QElapsedTimer clock;
    clock.start();
    QString pid;
    while ((pid = FileText(pidFile)).isEmpty() && clock.elapsed() < 5000)
        QThread::msleep(5);
    ASSERT_FALSE(pid.isEmpty());

    // Watched until the process ends: the last look is at the end of the response time.
    std::optional<Memory> first;
    std::optional<Memory> last;
    int exitStatus = -1;
    while (clock.elapsed() < 30'000) {
        if (const std::optional<Memory> now = MemoryOf(pid, clock.elapsed())) {
            if (!first && now->elapsedMs >= 1000)
                first = now;
            last = now;
        }
        exitStatus = run.finish(50ms);
        if (!run.running())
            break;
    }
    ASSERT_FALSE(run.running()) << "the job did not end";
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(run.reports(),
              (QStringList{"box: カード磁気ダンプ: カードリーダーからの応答がありません。",
                           "status: カードリーダが応答しません"}));

    EXPECT_EQ(sim.hostCommands().size(), 1) << "the operation stopped at the first command";
    if (!kMemoryTellsWhatIsKept)
        return;
    ASSERT_TRUE(first && last);
    EXPECT_GE(last->elapsedMs, 9500) << "memory watched to the end of the 10-second wait";
    EXPECT_LT(last->peakKb, kMemoryLimitKb) << "peak resident memory, kB";
    EXPECT_LT(last->residentKb - first->residentKb, 8 * 1024)
        << "resident memory grew from " << first->residentKb << " kB after " << first->elapsedMs
        << " ms to " << last->residentKb << " kB after " << last->elapsedMs << " ms";

    // The device said more than the limit in that time: kept, it would have broken it.
    EXPECT_TRUE(sim.waitForTranscript([](const QList<QJsonObject>& lines) {
        return !lines.isEmpty() &&
               lines.back().value(QStringLiteral("event")) == QStringLiteral("host closed");
    }));
    sim.stop();
    qint64 bytesSent = 0;
    for (const QJsonObject& line : sim.transcript())
        if (line.value(QStringLiteral("kind")) == QStringLiteral("cut off"))
            bytesSent = line.value(QStringLiteral("bytes")).toInteger();
    EXPECT_GT(bytesSent, kMemoryLimitKb * 1024);
}

} // namespace
