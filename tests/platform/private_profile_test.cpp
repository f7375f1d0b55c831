/*
 * Tests profile::readString, readInt and readLines, which read a settings file by section and key
 * as Windows does. Names match regardless of case, the first of two keys wins, only the first of
 * two same-named sections is read, paired quotes are removed, and values are cut to 255
 * characters. The file's encoding is told from its bytes. A missing file, a pipe and a file the
 * account cannot read all give the caller's default. Reads that fail for a reason print one line
 * on standard error. The fixture file is CP932 and mixes CRLF and LF line ends.
 */
#include "platform/cp932.h"
#include "platform/private_profile.h"

#include "qt_print.h"

#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include "unprivileged.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

class PrivateProfile : public ::testing::Test {
protected:
    // The Long value is 300 characters so that the cut to 255 shows. [SERIAL] repeats [Serial] in
    // another case, so Late tests that a repeated section is skipped.
    void SetUp() override {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cp932::encode(QStringLiteral("; settings of the card reader\r\n"
                                                "[Serial]\r\n"
                                                ";Flow=comment\r\n"
                                                "  Flow  =  None  \r\n"
                                                "flow=second\r\n"
                                                "Quoted=\"  a b  \"\r\n"
                                                "Single='x'\r\n"
                                                "HalfQuoted=\"abc\r\n"
                                                "MixedQuotes=\"abc'\r\n"
                                                "Empty=\r\n"
                                                "Long=") +
                                 QString(300, u'x') +
                                 QStringLiteral("\r\n"
                                                "店名=駅前店\n"
                                                "Number=42\n"
                                                "Negative=-7\n"
                                                "Plus=+5\n"
                                                "Trailing=12abc\n"
                                                "Word=abc\n"
                                                "[Other]\n"
                                                "Only=other\n"
                                                "[SERIAL]\n"
                                                "Late=not read\n")));
    }

    // dir must be declared before path, because members are set up in declaration order and path
    // is built from dir.
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("devodiv.ini"));
};

TEST_F(PrivateProfile, ReadsStringsAsWindowsDoes) {
    const QString def = QStringLiteral("default");
    // Unpaired or mismatched quotes are kept as written. Only a matching pair around the whole
    // value is removed, and the spaces inside it stay.
    const struct {
        const char* section;
        const char* key;
        QString expected;
    } cases[] = {
        {"Serial", "Flow", QStringLiteral("None")},      // trimmed, first of two
        {"serial", "FLOW", QStringLiteral("None")},      // names without regard to case
        {"Serial", "Quoted", QStringLiteral("  a b  ")}, // quotes removed, inside kept
        {"Serial", "Single", QStringLiteral("x")},
        {"Serial", "HalfQuoted", QStringLiteral("\"abc")},
        {"Serial", "MixedQuotes", QStringLiteral("\"abc'")},
        {"Serial", "Empty", QString()}, // present but empty: no default
        {"Serial", "Long", QString(255, u'x')},
        {"Serial", "店名", QStringLiteral("駅前店")}, // CP932 file
        {"Serial", ";Flow", def},                     // comment lines are not keys
        {"Serial", "Only", def},                      // key of another section
        {"Serial", "Late", def},                      // a repeated section is not read
        {"Other", "Only", QStringLiteral("other")},
        {"Missing", "Flow", def},
        {"Serial", "Missing", def},
    };
    // Every read uses the same default, so a case expecting def shows that the key was not found.
    for (const auto& c : cases)
        EXPECT_EQ(
            profile::readString(path, QString::fromUtf8(c.section), QString::fromUtf8(c.key), def),
            c.expected)
            << c.section << "/" << c.key;
}

// Only a leading sign and digits count: "12abc" gives 12 and "+5" gives 5. A value with no digits,
// or an empty one, gives 0, and only a missing key gives the default, 99.
TEST_F(PrivateProfile, ReadsTheLeadingWholeNumber) {
    const struct {
        const char* key;
        int expected;
    } cases[] = {
        {"Number", 42}, {"Negative", -7}, {"Plus", 5},     {"Trailing", 12},
        {"Word", 0},    {"Empty", 0},     {"Missing", 99},
    };
    for (const auto& c : cases)
        EXPECT_EQ(profile::readInt(path, QStringLiteral("Serial"), QString::fromUtf8(c.key), 99),
                  c.expected)
            << c.key;
}

// Both readers give the caller's default when the file does not exist.
TEST(PrivateProfileFile, MissingFileGivesTheDefault) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none.ini"));
    EXPECT_EQ(
        profile::readString(missing, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("d")),
        QStringLiteral("d"));
    EXPECT_EQ(profile::readInt(missing, QStringLiteral("A"), QStringLiteral("B"), 3), 3);
}

// The mark is prepended as raw bytes. A QStringEncoder with default flags writes no byte-order
// mark of its own, so each file has exactly one.
QByteArray fileOf(const QByteArray& mark, const QString& text,
                  QStringConverter::Encoding encoding) {
    QStringEncoder encoder(encoding);
    return mark + QByteArray(encoder.encode(text));
}

// The same settings as each of the store's PCs may save them.
TEST(PrivateProfileEncoding, ReadsEachWayAFileIsSaved) {
    using profile::SettingsEncoding;
    // Each file holds two sections, and the first follows the mark, so a mark left in the text
    // would hide [Shop].
    const auto settings = [](const QString& shopName) {
        return QStringLiteral("[Shop]\r\nName=%1\r\n[Result]\r\nExitStatus=detailed\r\n")
            .arg(shopName);
    };
    const QString japanese = settings(QStringLiteral("駅前店"));
    // A pure ASCII file is reported as Cp932, the encoding chosen when nothing else is detected.
    const struct {
        const char* name;
        QByteArray bytes;
        SettingsEncoding encoding;
        QString shopName;
    } cases[] = {
        {"UTF-16LE", fileOf("\xFF\xFE", japanese, QStringConverter::Utf16LE),
         SettingsEncoding::Utf16Le, QStringLiteral("駅前店")},
        {"UTF-16BE", fileOf("\xFE\xFF", japanese, QStringConverter::Utf16BE),
         SettingsEncoding::Utf16Be, QStringLiteral("駅前店")},
        // The mark must not hide the first section.
        {"UTF-8 with mark", fileOf("\xEF\xBB\xBF", japanese, QStringConverter::Utf8),
         SettingsEncoding::Utf8WithMark, QStringLiteral("駅前店")},
        {"UTF-8", japanese.toUtf8(), SettingsEncoding::Utf8, QStringLiteral("駅前店")},
        {"ASCII", settings(QStringLiteral("Ekimae")).toLatin1(), SettingsEncoding::Cp932,
         QStringLiteral("Ekimae")},
        {"CP932", cp932::encode(japanese), SettingsEncoding::Cp932, QStringLiteral("駅前店")},
        // Half-width katakana whose first two bytes (C3 BD) would pass for UTF-8, the third not.
        {"CP932 in part like UTF-8", cp932::encode(settings(QStringLiteral("ﾃｽﾄ"))),
         SettingsEncoding::Cp932, QStringLiteral("ﾃｽﾄ")},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("devodiv.ini"));
    // Each case rewrites the same path with Truncate, so no bytes from a longer earlier file
    // remain.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        // The detected encoding is checked as well as the values, so a right value read the wrong
        // way is still caught.
        EXPECT_EQ(profile::readLines(path).encoding, c.encoding);
        EXPECT_EQ(profile::readString(path, QStringLiteral("Shop"), QStringLiteral("Name"), {}),
                  c.shopName);
        EXPECT_EQ(
            profile::readString(path, QStringLiteral("Result"), QStringLiteral("ExitStatus"), {}),
            QStringLiteral("detailed"));
    }
}

#ifndef Q_OS_WIN
// Standard error goes to a file while this lives.
class StandardErrorToFile {
public:
    // dup keeps the original standard error, and dup2 points descriptor 2 at the file. The
    // destructor restores descriptor 2 before closing either descriptor.
    explicit StandardErrorToFile(const QString& path)
        : saved_(::dup(STDERR_FILENO)),
          file_(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666)) {
        ::dup2(file_, STDERR_FILENO);
    }
    ~StandardErrorToFile() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(file_);
    }

private:
    int saved_;
    int file_;
};

// An unreadable or missing file gives an empty text, which fails the comparison.
QString textOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A pipe in the file's place: no wait for a writer that never comes, the default, and one
// line on standard error however often it is read.
TEST(PrivateProfileFile, APipeInPlaceOfTheFileReadsAsMissingAtOnce) {
    // Opening a FIFO for reading blocks until some writer opens it. The read therefore runs on its
    // own thread and is given five seconds.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("devodiv.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const QString errors = dir.filePath(QStringLiteral("stderr.txt"));
    {
        const StandardErrorToFile redirected(errors);
        std::future<QString> read = std::async(std::launch::async, [&path] {
            return profile::readString(path, QStringLiteral("Result"), QStringLiteral("ExitStatus"),
                                       QStringLiteral("d"));
        });
        // The future from std::async waits for its thread when destroyed, so a read stuck in open
        // would hang the test without the writer opened below.
        if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            // A writer lets the blocked open go on, so the test can end.
            ::close(::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK));
            FAIL() << "the read waits for a writer";
        }
        EXPECT_EQ(read.get(), QStringLiteral("d"));
        // Two reads run while standard error is redirected, but the expected text below is one
        // line.
        EXPECT_EQ(profile::readInt(path, QStringLiteral("Result"), QStringLiteral("Number"), 7), 7);
    }
    EXPECT_EQ(profile::readLines(path).state, profile::FileState::NotRegular);
    EXPECT_EQ(textOf(errors),
              QStringLiteral("devodiv: cannot read %1: not a regular file\n").arg(path));
}

// Windows reads a file the account may not read as missing; standard error says why, once.
TEST(PrivateProfileFile, AFileThisAccountCannotReadReadsAsMissing) {
    // The folder is opened to every account so the account doing the reading can reach the file
    // and create stderr.txt.
    QTemporaryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOther | QFile::WriteOther |
                                                      QFile::ExeOther | QFile::ReadOwner |
                                                      QFile::WriteOwner | QFile::ExeOwner));
    const QString path = dir.filePath(QStringLiteral("devodiv.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Result]\nExitStatus=detailed\n");
    file.close();
    // Clearing every permission bit leaves the file unreadable to an account other than its owner.
    ASSERT_TRUE(QFile::setPermissions(path, {}));
    const QString errors = dir.filePath(QStringLiteral("stderr.txt"));

    // The closure counts the failures: two readString calls that do not return the default, and a
    // readLines whose state is not Unreadable. Zero means every check held.
    const std::optional<int> failures = RunUnprivileged([&] {
        const StandardErrorToFile redirected(errors);
        int failed = 0;
        for (int i = 0; i < 2; ++i)
            failed +=
                profile::readString(path, QStringLiteral("Result"), QStringLiteral("ExitStatus"),
                                    QStringLiteral("d")) != QStringLiteral("d");
        failed += profile::readLines(path).state != profile::FileState::Unreadable;
        return failed;
    });
    EXPECT_EQ(failures, 0);
    // There is one line, though the file was read three times.
    EXPECT_EQ(textOf(errors),
              QStringLiteral("devodiv: cannot read %1: Permission denied\n").arg(path));
}
#endif

} // namespace
