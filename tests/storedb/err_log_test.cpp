/*
 * Tests ErrLogWrite and RoutineFailure against a temporary program folder and a fake platform
 * whose clock, message view and file locations each test controls. Every entry is expected in
 * Err.log as one CP932 line: a time stamp, " - ", the text and CRLF. A ShowBox display also puts
 * the same line, without CRLF, in an application-modal error box titled ErrLog. Later tests break
 * the log file in several ways. They check that the entry and the write failure still reach the
 * box, or reach standard error when only logging was asked, and that no exception escapes.
 */
#include "storedb/err_log.h"

#include "store_fixture.h"

#include <QDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

class ErrLogTest : public ::testing::Test {
protected:
    StoreFixture files;
    FakePlatform fake;
    // Members are built in declaration order, so files and fake already exist when this
    // initialiser reads their roots and builds the platform.
    Platform p = fake.platform(files.frontRoot(), files.programFolder());
};

// The first two calls use the fake clock's starting time. Moving the clock before the third call
// shows that the stamp is taken at each call. Month, day and hour appear without leading zeros, so
// their width changes between entries.
TEST_F(ErrLogTest, AppendsStampedCp932LinesInCallOrder) {
    ErrLogWrite(p, QStringLiteral("devodiv(InitTreat):接続"), LogDisplay::LogOnly);
    ErrLogWrite(p, QStringLiteral("MDB再接続"), LogDisplay::LogOnly);
    fake.clock.at = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59));
    ErrLogWrite(p, QStringLiteral("x"), LogDisplay::LogOnly);

    // 年 94 4E, 月 8C 8E, 日 93 FA, 接 90 DA, 続 91 B1, 再 8D C4 in CP932.
    const QByteArray expected = QByteArray("2024\x94\x4E"
                                           "3\x8C\x8E"
                                           "5\x93\xFA"
                                           "9:05:07 - "
                                           "devodiv(InitTreat):\x90\xDA\x91\xB1\r\n"
                                           "2024\x94\x4E"
                                           "3\x8C\x8E"
                                           "5\x93\xFA"
                                           "9:05:07 - "
                                           "MDB\x8D\xC4\x90\xDA\x91\xB1\r\n"
                                           "2024\x94\x4E"
                                           "12\x8C\x8E"
                                           "31\x93\xFA"
                                           "23:59:59 - x\r\n");
    // The comparison is on raw bytes, so the CP932 encoding and the CRLF endings are checked, not
    // only the decoded text.
    EXPECT_EQ(files.logBytes(), expected);
    EXPECT_TRUE(fake.view.boxes.empty());
}

// Only LogOnly keeps the box away; ShowBox shows exactly one.
TEST_F(ErrLogTest, OnlyTheLogOnlyDisplayKeepsTheBoxAway) {
    const struct {
        LogDisplay display;
        bool shown;
    } cases[] = {{LogDisplay::LogOnly, false}, {LogDisplay::ShowBox, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown ? "ShowBox" : "LogOnly");
        // The recorded boxes are cleared per case so a box from one case cannot satisfy the next.
        // The log is not cleared, so it gains one message per case, and the count after the loop
        // checks this.
        fake.view.boxes.clear();
        ErrLogWrite(p, QStringLiteral("m"), c.display);
        if (!c.shown) {
            EXPECT_TRUE(fake.view.boxes.empty());
            continue;
        }
        ASSERT_EQ(fake.view.boxes.size(), 1u);
        // The box carries the log line without its CRLF, titled ErrLog, with the error icon and
        // application modality.
        const Box expected{QStringLiteral("2024年3月5日9:05:07 - m"), QStringLiteral("ErrLog"),
                           BoxIcon::Error, BoxModality::Application};
        EXPECT_EQ(fake.view.boxes[0], expected);
    }
    EXPECT_EQ(files.logMessages().size(), std::size(cases));
}

// CR, LF and CRLF inside the text each become a single space. The fake stamp inside the
// description therefore stays part of one entry, both in the log and in the box.
TEST_F(ErrLogTest, ABrokenDescriptionCannotForgeAnEntry) {
    ErrLogWrite(p, QStringLiteral("devodiv(MsdeConnect):a\r\n2024年3月5日9:05:07 - b\nc\rd"),
                LogDisplay::ShowBox);
    const QString line = QStringLiteral("2024年3月5日9:05:07 - devodiv(MsdeConnect):a "
                                        "2024年3月5日9:05:07 - b c d");
    EXPECT_EQ(cp932::decode(files.logBytes()), line + QStringLiteral("\r\n"));
    ASSERT_EQ(fake.view.boxes.size(), 1u);
    EXPECT_EQ(fake.view.boxes[0].text, line);
}

TEST_F(ErrLogTest, ACutLastEntryIsNotJoinedByTheNext) {
    // A run that ended, or a disk that filled up, in the middle of an entry.
    const QByteArray cut = cp932::encode(QStringLiteral("2024年3月5日9:05:07 - devodiv(Ini"));
    // The existing file ends mid-line with no CRLF. The expected text shows ErrLogWrite ending
    // that line first, so the new entry begins on a line of its own.
    StoreFixture::writeFile(files.program(QStringLiteral("Err.log")), cut);
    ErrLogWrite(p, QStringLiteral("MDB再接続"), LogDisplay::LogOnly);
    EXPECT_EQ(cp932::decode(files.logBytes()),
              cp932::decode(cut) + QStringLiteral("\r\n2024年3月5日9:05:07 - MDB再接続\r\n"));
}

// What ErrLogWrite adds to the failure when Err.log did not take it.
const QString kLogNotWritten = QStringLiteral("Err.log に書き込めませんでした: ");

// Each case makes Err.log unwritable in a different way. In every case the box must hold two
// lines. The first is the entry itself. The second is kLogNotWritten followed by a non-empty
// reason, and that reason is compared exactly only where a case sets one.
TEST_F(ErrLogTest, ALogThatCannotBeWrittenStillShowsTheFailureItWasGiven) {
    const QString missingFolder = files.program(QStringLiteral("missing"));
    const QString logPath = files.program(QStringLiteral("Err.log"));
    const struct {
        const char* name;
        QString programFolder;
        std::function<void()> prepare;
        std::optional<QString> reason; // where every system gives the same
    } cases[] = {
        {"Err.log is a folder", files.programFolder(), [&] { ASSERT_TRUE(QDir().mkdir(logPath)); },
         std::nullopt},
        {"no program folder", missingFolder, [] {}, std::nullopt},
#ifndef Q_OS_WIN
        // The full disk device, through a link: a device is no log.
        {"a device in place of Err.log", files.programFolder(),
         [&] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), logPath)); },
         QStringLiteral("not a regular file")},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both removals run because the previous case may have left a folder or a link at logPath.
        // removeRecursively clears a folder, and QFile::remove clears a file or a link.
        QDir(logPath).removeRecursively();
        QFile::remove(logPath);
        fake.view.boxes.clear();
        c.prepare();
        // The platform is rebuilt per case because the missing-folder case points the program
        // folder somewhere else.
        Platform unwritable = fake.platform(files.frontRoot(), c.programFolder);

        EXPECT_NO_THROW(ErrLogWrite(unwritable, QStringLiteral("devodiv(InitTreat):接続"),
                                    LogDisplay::ShowBox));

        ASSERT_EQ(fake.view.boxes.size(), 1u);
        const Box& box = fake.view.boxes[0];
        EXPECT_EQ(box.title, QStringLiteral("ErrLog"));
        EXPECT_EQ(box.icon, BoxIcon::Error);
        const QStringList lines = box.text.split(u'\n');
        ASSERT_EQ(lines.size(), 2) << box.text.toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("2024年3月5日9:05:07 - devodiv(InitTreat):接続"));
        ASSERT_TRUE(lines[1].startsWith(kLogNotWritten)) << lines[1].toStdString();
        // The reason wording comes from the system, so only its presence is required unless the
        // case pins it.
        const QString reason = lines[1].mid(kLogNotWritten.size());
        EXPECT_FALSE(reason.isEmpty());
        if (c.reason) {
            EXPECT_EQ(reason, *c.reason);
        }
    }
}

// Standard error of the process, sent to a file while it lives.
class StandardErrorCapture {
public:
    // Buffered stdio output is flushed first so earlier text still reaches the real standard
    // error. Descriptor 2 is then duplicated into saved_ and pointed at the temporary file.
    StandardErrorCapture() {
        std::fflush(stderr);
        saved_ = dup(kStandardError);
        dup2(fileno(file_), kStandardError);
    }
    ~StandardErrorCapture() {
        restore();
        std::fclose(file_);
    }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // Standard error is restored before reading. The flush inside restore pushes buffered output
    // into the file, and later test output is no longer captured. The file is then read from its
    // start in 512-byte chunks.
    QByteArray written() {
        restore();
        std::rewind(file_);
        QByteArray text;
        char chunk[512];
        std::size_t read = 0;
        while ((read = std::fread(chunk, 1, sizeof chunk, file_)) > 0)
            text.append(chunk, qsizetype(read));
        return text;
    }

private:
    static constexpr int kStandardError = 2;
    // saved_ is set to -1 once standard error is restored, so calls from both written and the
    // destructor restore only once.
    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        dup2(saved_, kStandardError);
        close(saved_);
        saved_ = -1;
    }

    // This default initialiser runs before the constructor body that duplicates the file's
    // descriptor. A file from tmpfile is removed when it is closed in the destructor.
    std::FILE* file_ = std::tmpfile();
    int saved_ = -1;
};

// The first call uses the working platform and the second a program folder that does not exist.
// Only the second entry may appear on standard error, as "ErrLog: ", the entry and kLogNotWritten
// with a reason inside parentheses, all on exactly one line, with no box shown.
TEST_F(ErrLogTest, ALineForTheLogOnlyGoesToStandardErrorWhenTheLogCannotBeWritten) {
    Platform unwritable = fake.platform(files.frontRoot(), files.program(QStringLiteral("gone")));
    StandardErrorCapture standardError;
    ErrLogWrite(p, QStringLiteral("written"), LogDisplay::LogOnly);
    ErrLogWrite(unwritable, QStringLiteral("MDB再接続"), LogDisplay::LogOnly);
    const QString text = QString::fromUtf8(standardError.written());

    EXPECT_TRUE(fake.view.boxes.empty());
    EXPECT_EQ(files.logMessages(), QStringList{QStringLiteral("written")});
    const QString opening =
        QStringLiteral("ErrLog: 2024年3月5日9:05:07 - MDB再接続 (") + kLogNotWritten;
    EXPECT_TRUE(text.startsWith(opening)) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(")\n"))) << text.toStdString();
    EXPECT_GT(text.size(), opening.size() + 2) << "no reason given";
    EXPECT_EQ(text.count(u'\n'), 1) << text.toStdString();
}

// The routine name goes in parentheses after devodiv, and the description follows the colon.
TEST(RoutineFailure, NamesTheExecutableAndTheRoutine) {
    EXPECT_EQ(RoutineFailure(QStringLiteral("T_MasterGet"), QStringLiteral("説明")),
              QStringLiteral("devodiv(T_MasterGet):説明"));
}

} // namespace
