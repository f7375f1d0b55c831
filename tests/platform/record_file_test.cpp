#include "platform/record_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include "unprivileged.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#endif

namespace {

class RecordFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("records.log"));

    void write(const QByteArray& bytes) const {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    QByteArray contents() const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(RecordFileTest, ACutLastLineIsEndedBeforeTheNextRecord) {
    const struct {
        const char* name;
        QByteArray before;
        QByteArray record;
        QByteArray after;
    } cases[] = {
        {"no file yet", {}, "b\r\n", "b\r\n"},
        {"empty file", "", "b\r\n", "b\r\n"},
        {"whole CR LF line", "a\r\n", "b\r\n", "a\r\nb\r\n"},
        {"whole LF line", "a\n", "{}\n", "a\n{}\n"},
        {"cut CR LF line", "a", "b\r\n", "a\r\nb\r\n"},
        {"cut between CR and LF", "a\r", "b\r\n", "a\r\nb\r\n"},
        {"cut LF line", "{\"a\":", "{}\n", "{\"a\":\n{}\n"},
        {"bytes that are no line", "a", "b", "ab"},
    };
    for (const auto& c : cases) {
        QFile::remove(path);
        if (!c.before.isNull())
            write(c.before);
        const AppendResult result = appendRecord(path, c.record);
        EXPECT_TRUE(result) << c.name << ": " << result.reason.toStdString();
        EXPECT_EQ(contents(), c.after) << c.name;
    }
}

TEST_F(RecordFileTest, AFileThatCannotBeOpenedGivesTheSystemsReason) {
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("records.log")));
    const QString missingFolder = dir.filePath(QStringLiteral("missing/records.log"));
    for (const QString& target : {path, missingFolder}) {
        const AppendResult result = appendRecord(target, "x\r\n");
        EXPECT_FALSE(result) << target.toStdString();
        EXPECT_FALSE(result.reason.isEmpty()) << target.toStdString();
    }
    EXPECT_FALSE(QFile::exists(missingFolder));
}

#ifndef Q_OS_WIN
TEST_F(RecordFileTest, OnlyAFileThisRunMakesGetsItsModeSet) {
    const struct {
        const char* name;
        std::optional<mode_t> before; // the mode of the file already there
        mode_t after;
    } cases[] = {
        // The umask of the account that makes it does not lock the group out.
        {"made now", std::nullopt, 0660},
        {"there, owner only", 0600, 0600},
        {"there, group reads", 0640, 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        if (c.before) {
            write("a\n");
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), *c.before), 0);
        }
        const mode_t previous = ::umask(077);
        const AppendResult result = appendRecord(path, "x\n");
        ::umask(previous);
        ASSERT_TRUE(result) << result.reason.toStdString();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.after);
    }
}

// Ends a wait that would never end as a failed call instead of a test that hangs: a blocked
// open or write returns EINTR when the time is up.
class Deadline {
public:
    explicit Deadline(unsigned seconds) {
        struct sigaction interrupt {};
        interrupt.sa_handler = [](int) {};
        sigemptyset(&interrupt.sa_mask);
        ::sigaction(SIGALRM, &interrupt, &saved_);
        ::alarm(seconds);
    }
    ~Deadline() {
        ::alarm(0);
        ::sigaction(SIGALRM, &saved_, nullptr);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

private:
    struct sigaction saved_ {};
};

const QString kNotARegularFile = QStringLiteral("not a regular file");

TEST_F(RecordFileTest, NothingButARegularFileIsWritten) {
    const QByteArray name = QFile::encodeName(path);
    int reader = -1; // of the FIFO that is never read, open until the end
    const struct {
        const char* name;
        std::function<void()> prepare;
    } cases[] = {
        // The full disk device, through a link of this account: a device takes the bytes
        // elsewhere.
        {"device", [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path)); }},
        // Opening it for writing alone would wait for a reader.
        {"FIFO without a reader", [&] { ASSERT_EQ(::mkfifo(name.constData(), 0666), 0); }},
        {"FIFO whose reader never reads",
         [&] {
             ASSERT_EQ(::mkfifo(name.constData(), 0666), 0);
             reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
             ASSERT_GE(reader, 0);
             const int writer = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
             ASSERT_GE(writer, 0);
             const QByteArray block(4096, 'x');
             while (::write(writer, block.constData(), size_t(block.size())) > 0) {
             }
             ::close(writer);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(path);
        c.prepare();
        const Deadline deadline(5);
        const AppendResult result = appendRecord(path, "x\n");
        EXPECT_FALSE(result);
        EXPECT_EQ(result.reason, kNotARegularFile);
    }
    ::close(reader);
}

// What an append in the child process gave: its exit status.
enum AppendOutcome { kWritten, kLinkRefused, kOtherFailure };

AppendOutcome outcomeOf(const AppendResult& result) {
    if (result)
        return kWritten;
    return result.reason == QStringLiteral("a link made by another account") ? kLinkRefused
                                                                             : kOtherFailure;
}

// A folder open to the unprivileged account of the cases that run as it (mode 0777).
class SharedFolder : public QTemporaryDir {
public:
    SharedFolder() { QFile::setPermissions(path(), QFileDevice::Permissions(0x7777)); }
};

TEST(RecordFileLinks, ALinkIsFollowedOnlyWhenTheSuperuserOrThisAccountMadeIt) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "links of other accounts are made by the superuser only";
    // Who made each link on the way.
    constexpr uid_t kSuperuser = 0;
    constexpr uid_t kThisAccount = 65534; // the account RunUnprivileged runs a case as
    constexpr uid_t kOther = 4242;
    const struct {
        const char* name;
        std::vector<uid_t> chain; // the links' owners, from the log's path to the file
        bool fileThere;
    } cases[] = {
        {"this account's", {kThisAccount}, true},
        {"the superuser's, to a file not made yet", {kSuperuser}, false},
        {"the superuser's, then this account's", {kSuperuser, kThisAccount}, true},
        {"another account's", {kOther}, true},
        {"another account's, to a file not made yet", {kOther}, false},
        // As where the program folder's link leads into the shared log folder.
        {"the superuser's, then another account's", {kSuperuser, kOther}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SharedFolder folder;
        const QString log = folder.filePath(QStringLiteral("records.log"));
        const QString file = folder.filePath(QStringLiteral("file.log"));
        if (c.fileThere) {
            QFile existing(file);
            ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
            existing.write("a\n");
            existing.close();
            ASSERT_TRUE(existing.setPermissions(QFileDevice::Permissions(0x6666)));
        }
        bool followed = true;
        for (std::size_t hop = 0; hop < c.chain.size(); ++hop) {
            // Each link leads on to the next by its name in the folder, the last to the file by
            // its full path.
            const QString at = hop == 0 ? log : folder.filePath(QStringLiteral("hop%1").arg(hop));
            const QString next =
                hop + 1 == c.chain.size() ? file : QStringLiteral("hop%1").arg(hop + 1);
            ASSERT_EQ(
                ::symlink(QFile::encodeName(next).constData(), QFile::encodeName(at).constData()),
                0);
            ASSERT_EQ(::lchown(QFile::encodeName(at).constData(), c.chain[hop], c.chain[hop]), 0);
            followed = followed && c.chain[hop] != kOther;
        }
        const std::optional<int> outcome =
            RunUnprivileged([&] { return int(outcomeOf(appendRecord(log, "x\n"))); });
        ASSERT_TRUE(outcome);
        EXPECT_EQ(*outcome, followed ? kWritten : kLinkRefused);
        QFile written(file);
        const std::optional<QByteArray> after =
            written.open(QIODevice::ReadOnly) ? std::optional(written.readAll()) : std::nullopt;
        // Refused, the link leaves the file as it was, or not there.
        const QByteArray before = c.fileThere ? "a\n" : "";
        const std::optional<QByteArray> expected =
            followed ? std::optional(before + "x\n")
                     : (c.fileThere ? std::optional(before) : std::nullopt);
        EXPECT_EQ(after, expected);
    }
}

// A write that stops short, as at the end of the space of a disk, for real: the file size
// limit lets the kernel write only the bytes up to it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

TEST_F(RecordFileTest, AShortWriteIsTakenBackSoThatOnlyWholeLinesStay) {
    write("a\r\n");
    {
        const FileSizeLimit limit(6);
        const AppendResult cut = appendRecord(path, "bcdef\r\n");
        EXPECT_FALSE(cut);
        EXPECT_EQ(cut.reason, QStringLiteral("only 3 of 7 bytes written"));
        EXPECT_EQ(contents(), "a\r\n");
    }
    {
        // At the limit nothing more goes in: the system's reason then.
        const FileSizeLimit limit(3);
        const AppendResult refused = appendRecord(path, "g\r\n");
        EXPECT_FALSE(refused);
        EXPECT_EQ(refused.reason, qt_error_string(EFBIG));
    }
    EXPECT_TRUE(appendRecord(path, "h\r\n"));
    EXPECT_EQ(contents(), "a\r\nh\r\n");
}

TEST_F(RecordFileTest, ALockThatAnotherWriterKeepsDelaysTheRecordOnlyAMoment) {
    write("a\n");
    const int holder = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const Deadline deadline(5);
    const auto started = std::chrono::steady_clock::now();
    const AppendResult result = appendRecord(path, "b\n");
    const auto waited = std::chrono::steady_clock::now() - started;
    ::close(holder);
    EXPECT_TRUE(result) << result.reason.toStdString();
    EXPECT_EQ(contents(), "a\nb\n");
    // It was waited for, a little.
    EXPECT_GE(waited, std::chrono::milliseconds(100));
}

TEST_F(RecordFileTest, AFileThisAccountMayOnlyAppendToStillTakesTheRecord) {
    const SharedFolder folder;
    const QString log = folder.filePath(QStringLiteral("records.log"));
    const std::optional<int> appended = RunUnprivileged([&] {
        QFile file(log);
        if (!file.open(QIODevice::WriteOnly) || file.write("a") != 1)
            return 2;
        file.close();
        if (!QFile::setPermissions(log, QFileDevice::WriteOwner))
            return 2;
        const bool written = bool(appendRecord(log, "b\r\n"));
        QFile::setPermissions(log, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        return written ? 0 : 1;
    });
    EXPECT_EQ(appended, 0);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The cut line cannot be seen without reading: the record follows it as it is.
    EXPECT_EQ(file.readAll(), "ab\r\n");
}
#endif

} // namespace
