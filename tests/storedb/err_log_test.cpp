#include "err_log.h"

#include "database.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

namespace {

class ErrLogTest : public ::testing::Test {
protected:
    StoreFixture files;
    FakePlatform fake;
    Platform p = fake.platform(files.frontRoot(), files.programFolder());
};

TEST_F(ErrLogTest, AppendsStampedCp932LinesInCallOrder) {
    ErrLogWrite(p, QStringLiteral("devodiv(InitTreat):接続"), kLogOnly);
    ErrLogWrite(p, QStringLiteral("MDB再接続"), kLogOnly);
    fake.clock.at = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59));
    ErrLogWrite(p, QStringLiteral("x"), kLogOnly);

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
    EXPECT_EQ(files.logBytes(), expected);
    EXPECT_TRUE(fake.view.boxes.empty());
}

TEST_F(ErrLogTest, OnlyTheExactNoKeepsTheBoxAway) {
    const struct {
        QString flag;
        bool shown;
    } cases[] = {{"NO", false}, {"YES", true}, {"no", true}, {"", true}, {"NO ", true}};
    for (const auto& c : cases) {
        fake.view.boxes.clear();
        ErrLogWrite(p, QStringLiteral("m"), c.flag);
        if (!c.shown) {
            EXPECT_TRUE(fake.view.boxes.empty()) << c.flag.toStdString();
            continue;
        }
        ASSERT_EQ(fake.view.boxes.size(), 1u) << c.flag.toStdString();
        const Box expected{QStringLiteral("2024年3月5日9:05:07 - m"), QStringLiteral("ErrLog"),
                           BoxIcon::Error, BoxModality::Application};
        EXPECT_EQ(fake.view.boxes[0], expected);
    }
    EXPECT_EQ(files.logMessages().size(), std::size(cases));
}

TEST_F(ErrLogTest, ABrokenDescriptionCannotForgeAnEntry) {
    ErrLogWrite(p, QStringLiteral("devodiv(MsdeConnect):a\r\n2024年3月5日9:05:07 - b\nc\rd"),
                kShowBox);
    const QString line = QStringLiteral("2024年3月5日9:05:07 - devodiv(MsdeConnect):a "
                                        "2024年3月5日9:05:07 - b c d");
    EXPECT_EQ(cp932::decode(files.logBytes()), line + QStringLiteral("\r\n"));
    ASSERT_EQ(fake.view.boxes.size(), 1u);
    EXPECT_EQ(fake.view.boxes[0].text, line);
}

TEST_F(ErrLogTest, ALogThatCannotBeWrittenFailsToTheCallerWithoutABox) {
    ASSERT_TRUE(QDir(files.programFolder()).mkdir(QStringLiteral("Err.log")));
    try {
        ErrLogWrite(p, QStringLiteral("m"), kShowBox);
        FAIL() << "the failure of the log did not reach the caller";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number, 75);
        EXPECT_FALSE(e.description.isEmpty());
    }
    EXPECT_TRUE(fake.view.boxes.empty());
}

TEST(RoutineFailure, NamesTheExecutableAndTheRoutine) {
    EXPECT_EQ(RoutineFailure(QStringLiteral("T_MasterGet"), QStringLiteral("説明")),
              QStringLiteral("devodiv(T_MasterGet):説明"));
}

} // namespace
