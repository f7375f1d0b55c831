// The write job against the simulated device for patterns of both families: the member's
// lines are printed where the pattern puts them, and the tracks are written.

#include "cardsim_run.h"
#include "demo_member.h"
#include "harness.h"
#include "local_store.h"

#include <gtest/gtest.h>

namespace {

using Line = std::pair<QString, QString>;

// One case per pattern: the pattern set in the store, the job's argument, and some of the lines
// expected on the card.
struct WriteCase {
    const char* pattern;
    const char* arguments;
    QList<Line> lines; // some of the printed lines: position text, decoded text
};

// SetUp runs after the members below are built, so the simulator's link exists when the store's
// device row is pointed at it.
class WriteJob : public testing::TestWithParam<WriteCase> {
protected:
    void SetUp() override {
        // The demo member goes in first; the UPDATE that follows then sets the port, pattern and
        // read data on the row these statements leave.
        for (const QString& statement : DemoMemberStatements())
            store.exec(statement);
        // The store member number a preceding read left for the coupon lines of pattern Z.
        store.exec("UPDATE devodiv_kanri_TBL SET com_port = ?, patern = ?, read_data1 = "
                   "'0000123456'",
                   {sim.link(), QString::fromLatin1(GetParam().pattern)});
    }

    // Members are built in this order, so the store and folder exist before the simulator, and the
    // simulator is destroyed first.
    LocalStore store;
    QTemporaryDir programFolder;
    // A scenario with a card already inserted and nothing more, so every command is answered
    // normally.
    CardSimRun sim{QStringLiteral("card in\n")};
};

TEST_P(WriteJob, PrintsTheMembersLinesWhereThePatternPutsThem) {
    const WriteCase& c = GetParam();
    ASSERT_TRUE(sim.ready());
    // Each run gets the store's front root and its own temporary program folder.
    DevodivRun run(store.frontRoot(), programFolder.path());
    run.start({QString::fromUtf8(c.arguments)});
    EXPECT_EQ(run.finish(), 0);
    // The printed lines, picture and card events are read only after the run has finished and the
    // simulator has stopped.
    sim.stop();

    const QList<Line> printed = sim.printedLines();
    // Only containment is checked: each expected pair must match a printed line exactly, both its
    // position text and its decoded text. Order and any extra lines are ignored.
    for (const Line& expected : c.lines)
        EXPECT_TRUE(printed.contains(expected)) << c.pattern << ": " << expected.first.toStdString()
                                                << " " << expected.second.toStdString();
    // A picture file shows the print was produced; the "tracks written" event shows the magnetic
    // write happened.
    EXPECT_TRUE(QFile::exists(sim.picturePath()));
    const QList<QJsonObject> events = sim.cardEvents();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const QJsonObject& e) {
        return e.value("event") == QStringLiteral("tracks written");
    }));
}

// Shared by patterns A, E, L and V. Its label has two ASCII spaces, while pattern P's label uses a
// full-width space.
const QString kName = QStringLiteral("氏  名 山田　花子 様");

// Each test is named by its pattern letter. U's argument is the job letter and number with a
// comma-separated field list appended directly, and its expected lines use those fields. T pads
// its labels with 12 and 10 ASCII spaces.
INSTANTIATE_TEST_SUITE_P(
    Patterns, WriteJob,
    testing::Values(WriteCase{"A",
                              "w00012345",
                              {{"PD:0/06/4/", "会員No 00012345"},
                               {"PD:0/06/34/", kName},
                               {"PD:0/06/64/", "来店日 2026年12月01日"},
                               {"PD:0/184/172/", "12345"},
                               {"PD:0/16/286/", "ポイント2倍キャンペーン"}}},
                    WriteCase{"D",
                              "w00012345",
                              {{"PD:0/06/34/", "カ　ナ ヤマダ ハナコ"},
                               {"PD:0/06/94/", "次　回 2027年01月20日"},
                               {"PD:0/16/148/", "今回ポイント   120"}}},
                    WriteCase{"E",
                              "w00012345",
                              {{"PD:0/06/4/", "会員ｺｰﾄﾞ 00012345"},
                               {"PD:0/06/34/", kName},
                               {"PD:0/06/100/", "回    数  12 回"},
                               {"PD:0/16/184/", "累計ポイント"},
                               {"PD:0/175/192/", "12345"},
                               {"PD:0/06/292/", "   デヴォディブ銀座店"}}},
                    WriteCase{"L",
                              "w00012345",
                              {{"PD:0/06/32/", kName},
                               {"PD:0/06/92/", "会員区分  ゴールド会員"},
                               {"PD:0/06/234/", "担 当 者  佐藤 美咲"}}},
                    WriteCase{"P",
                              "w00012345",
                              {{"PD:0/06/64/", "氏　名 山田　花子 様"},
                               {"PD:0/06/110/", "ご来店日  2026/12/01"}}},
                    WriteCase{"S",
                              "w00012345",
                              {{"PD:0/06/62/", "ご来店日 2026/12/01"},
                               {"PD:0/06/180/", "有効期限 2028/12/01"}}},
                    WriteCase{"T",
                              "w00012345",
                              {{"PD:0/0/0/", "会員No" + QString(12, u' ') + "00012345"},
                               {"PD:0/0/60/", "来店日" + QString(10, u' ') + "2026/12/01"}}},
                    WriteCase{"U",
                              "w000123456"
                              "0000123456,00012345,山田花子,2026/12/13,ゴールド,12345,"
                              "2026/12/01,佐藤,2026/11/02,鈴木",
                              {{"PD:0/06/2/", "会 員 No 0000123456"},
                               {"PD:0/06/62/", "名　　前 山田花子様"},
                               {"PD:0/06/190/", "累計pt　　12345"},
                               {"PD:0/06/370/", "いつもご来店ありがとうご"}}},
                    WriteCase{"V",
                              "w00012345",
                              {{"PD:0/20/55/", kName},
                               {"PD:0/20/115/", "累計ポイント １２３４５P"},
                               {"PD:0/20/235/", "次回予約 "}}},
                    WriteCase{"Z",
                              "w00012345",
                              {{"PD:0/06/4/", "顧客コード：00012345"},
                               {"PD:0/06/34/", "顧客名：山田　花子様"},
                               {"PD:0/06/244/", "店舗名：デヴォディブ銀座店"},
                               {"PD:0/06/274/", "TEL：03-1234-5678"}}}),
    [](const auto& info) { return std::string(info.param.pattern); });

// Two write jobs run on one store and one program folder. The first card prints the coupon message
// at PD:0/06/154/; the second prints that position empty, and messege_1 is left NULL.
TEST(WriteJobTwice, PatternZPrintsItsCouponMessagesOnce) {
    LocalStore store;
    QTemporaryDir programFolder;
    for (const QString& statement : DemoMemberStatements())
        store.exec(statement);
    QList<Line> secondCard;
    // Each card gets a fresh simulator, so the port is set to the new link every time. The store
    // carries its state from the first run to the second.
    for (int card = 0; card < 2; ++card) {
        CardSimRun sim(QStringLiteral("card in\n"));
        ASSERT_TRUE(sim.ready());
        store.exec("UPDATE devodiv_kanri_TBL SET com_port = ?, patern = 'Z', "
                   "read_data1 = '0000123456'",
                   {sim.link()});
        DevodivRun run(store.frontRoot(), programFolder.path());
        run.start({QStringLiteral("w00012345")});
        EXPECT_EQ(run.finish(), 0);
        sim.stop();
        // Overwritten on each pass, so after the loop it holds the second card's lines.
        secondCard = sim.printedLines();
        if (card == 0) {
            EXPECT_TRUE(
                secondCard.contains(Line{"PD:0/06/154/", "いつもご来店ありがとうございます"}));
        }
    }
    EXPECT_TRUE(secondCard.contains(Line{"PD:0/06/154/", ""}));
    EXPECT_EQ(store.value("SELECT messege_1 FROM devodiv_kanri_TBL"), QVariant());
}

} // namespace
