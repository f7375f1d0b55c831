#include "platform/record_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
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
TEST_F(RecordFileTest, TheFileIsGroupWritableWhateverTheUmask) {
    const mode_t previous = ::umask(077);
    const AppendResult result = appendRecord(path, "x\n");
    ::umask(previous);
    ASSERT_TRUE(result) << result.reason.toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0660u);
}

TEST_F(RecordFileTest, AFullDiskIsReported) {
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), path));
    const AppendResult result = appendRecord(path, "x\r\n");
    EXPECT_FALSE(result);
    EXPECT_EQ(result.reason, qt_error_string(ENOSPC));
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

TEST_F(RecordFileTest, AShortWriteIsAFailureAndTheNextRecordStartsItsOwnLine) {
    write("a\r\n");
    {
        const FileSizeLimit limit(6);
        const AppendResult cut = appendRecord(path, "bcdef\r\n");
        EXPECT_FALSE(cut);
        EXPECT_EQ(cut.reason, QStringLiteral("only 3 of 7 bytes written"));
        // At the limit nothing more goes in: the system's reason then.
        const AppendResult refused = appendRecord(path, "g\r\n");
        EXPECT_FALSE(refused);
        EXPECT_EQ(refused.reason, qt_error_string(EFBIG));
    }
    EXPECT_EQ(contents(), "a\r\nbcd");
    EXPECT_TRUE(appendRecord(path, "h\r\n"));
    EXPECT_EQ(contents(), "a\r\nbcd\r\nh\r\n");
}

TEST_F(RecordFileTest, AFileThisAccountMayOnlyAppendToStillTakesTheRecord) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    write("a");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const AppendResult result = appendRecord(path, "b\r\n");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(result) << result.reason.toStdString();
    // The cut line cannot be seen without reading: the record follows it as it is.
    EXPECT_EQ(contents(), "ab\r\n");
}
#endif

} // namespace
