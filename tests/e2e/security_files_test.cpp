// What the program touches on the machine, traced with strace while it runs card jobs: it
// starts nothing (no shell, no other program), and it opens no file outside the front
// folder and the program folder but the serial device and what the system itself needs.

#include "job_fixture.h"
#include "web_stand_ins.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// Where the system's libraries, settings, locales, fonts and kernel views live, and the
// machine id the serial port's lock file records.
const QStringList kSystemPlaces{"/usr/",     "/lib/",        "/lib64/",
                                "/etc/",     "/proc/",       "/sys/",
                                "/dev/null", "/dev/urandom", "/var/lib/dbus/machine-id"};
// The lock files that keep a serial device to one program at a time.
const QStringList kSerialLockPlaces{"/run/lock/LCK..", "/var/lock/LCK.."};

// In a sanitizer build the sanitizers' runtime reads its suppressions and writes its
// reports where their options say.
QStringList sanitizerPlaces() {
    static const QRegularExpression file(QStringLiteral("(?:suppressions|log_path)=([^:]+)"));
    QStringList places;
    for (const char* options : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
        for (const auto& m : file.globalMatch(qEnvironmentVariable(options)))
            places << m.captured(1);
    return places;
}

struct Opening {
    QString path;
    bool forWriting;
};

struct Trace {
    QStringList started; // programs started, by path
    QList<Opening> openings;
};

Trace readTrace(const QString& path) {
    static const QRegularExpression open(QStringLiteral(
        R"re(\b(open|openat|openat2|creat)\((?:[A-Z_0-9]+, )?"((?:[^"\\]|\\.)*)"(?:, ([^,)]*))?)re"));
    static const QRegularExpression exec(QStringLiteral(R"re(\bexecve\("((?:[^"\\]|\\.)*)")re"));
    static const QRegularExpression writing(
        QStringLiteral("O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND"));
    Trace trace;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "no trace";
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (const auto m = exec.match(line); m.hasMatch())
            trace.started << m.captured(1);
        else if (const auto m = open.match(line); m.hasMatch())
            trace.openings << Opening{m.captured(2), m.captured(1) == QStringLiteral("creat") ||
                                                         m.captured(3).contains(writing)};
    }
    return trace;
}

bool within(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + u'/');
}

bool startsWithAny(const QString& path, const QStringList& places) {
    return std::any_of(places.begin(), places.end(),
                       [&](const QString& place) { return path.startsWith(place); });
}

struct TracedJob {
    const char* arguments;
    const char* pattern;
};

void PrintTo(const TracedJob& job, std::ostream* os) {
    *os << job.arguments;
}

class TracedRun : public JobFixture, public testing::WithParamInterface<TracedJob> {};

TEST_P(TracedRun, StartsNothingAndOpensOnlyItsOwnFilesAndTheDevice) {
    const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
    ASSERT_FALSE(strace.isEmpty()) << "strace is missing: scripts/install-deps installs it";
    CardSimRun sim(kGoodCard);
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QString::fromLatin1(GetParam().pattern));
    const QString device = QFileInfo(sim.link()).canonicalFilePath();
    // Pattern M also opens the store database in the front folder.
    WebStandIns::makeDatabase(
        store.frontRoot() + QStringLiteral("/Ondrel.mdb"),
        {QStringLiteral("INSERT INTO 管理テーブル (会員番号) VALUES ('0000123456')")});
    QTemporaryDir traceFolder;
    const QString traceFile = traceFolder.filePath(QStringLiteral("trace.txt"));

    run.startUnder({strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-e"),
                    QStringLiteral("trace=open,openat,openat2,creat,execve"), QStringLiteral("-o"),
                    traceFile},
                   {QString::fromLatin1(GetParam().arguments)});
    EXPECT_EQ(run.finish(), 0);
    sim.stop();

    const Trace trace = readTrace(traceFile);
    EXPECT_EQ(trace.started, QStringList{QStringLiteral(DEVODIV_BINARY)});

    const QString front = QFileInfo(store.frontRoot()).canonicalFilePath();
    const QString program = QFileInfo(programFolder.path()).canonicalFilePath();
    // Qt looks for its plugins beside the executable too.
    const QString executableFolder = QFileInfo(QStringLiteral(DEVODIV_BINARY)).canonicalPath();
    const QStringList sanitizer = sanitizerPlaces();
    QStringList strayWrites, strayReads;
    for (const Opening& o : trace.openings) {
        const QString path = QFileInfo(o.path).absoluteFilePath();
        const bool own =
            within(path, front) || within(path, program) || path == device || path == sim.link() ||
            startsWithAny(path, kSerialLockPlaces) || path == QStringLiteral("/dev/null") ||
            // its own standard error, opened anew so that writes never block
            path == QStringLiteral("/proc/self/fd/2") || startsWithAny(path, sanitizer);
        if (own)
            continue;
        if (o.forWriting)
            strayWrites << o.path;
        else if (!startsWithAny(path, kSystemPlaces) && !within(path, executableFolder))
            strayReads << o.path;
    }
    EXPECT_TRUE(strayWrites.isEmpty()) << strayWrites.join(u'\n').toStdString();
    EXPECT_TRUE(strayReads.isEmpty()) << strayReads.join(u'\n').toStdString();
    // The trace saw the job's own files: it is no empty trace that passes.
    const auto opened = [&trace](const QString& path) {
        return std::any_of(trace.openings.begin(), trace.openings.end(),
                           [&](const Opening& o) { return o.path == path; });
    };
    EXPECT_TRUE(opened(store.path()));
    EXPECT_TRUE(opened(device));
}

INSTANTIATE_TEST_SUITE_P(Jobs, TracedRun,
                         testing::Values(TracedJob{"w00012345", "M"}, TracedJob{"x", "A"}),
                         [](const auto& info) { return std::string(1, info.param.arguments[0]); });

} // namespace
