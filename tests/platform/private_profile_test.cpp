#include "platform/cp932.h"
#include "platform/private_profile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class PrivateProfile : public ::testing::Test {
protected:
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

    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("devodiv.ini"));
};

TEST_F(PrivateProfile, ReadsStringsAsWindowsDoes) {
    const QString def = QStringLiteral("default");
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
    for (const auto& c : cases)
        EXPECT_EQ(
            profile::readString(path, QString::fromUtf8(c.section), QString::fromUtf8(c.key), def),
            c.expected)
            << c.section << "/" << c.key;
}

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

TEST(PrivateProfileFile, MissingFileGivesTheDefault) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("none.ini"));
    EXPECT_EQ(
        profile::readString(missing, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("d")),
        QStringLiteral("d"));
    EXPECT_EQ(profile::readInt(missing, QStringLiteral("A"), QStringLiteral("B"), 3), 3);
}

} // namespace
