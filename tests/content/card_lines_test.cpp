/*
 * Checks that WriteSet lays out all 44 card lines for each layout pattern, starting from one
 * seeded member. Each case gets a fresh LocalStore from seedMember and applies its own change. It
 * then runs WriteSet against a FakePlatform rooted at the store's front folder. The lines are
 * compared with the family's reference card merged with the case's differences, along with
 * LocalMemberNo and the texts of any message boxes shown. The fixture tests check what assembly
 * leaves in the store and the shape of the failure box. A separate table checks that unreadable
 * tracks or settings make WriteSet return false with no line built.
 */
#include "content/card_lines.h"

#include "fakes.h"
#include "local_store.h"
#include "web_stand_ins.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace {

// One member as the front system leaves it: the prepared tracks, the customer master row,
// the issuing store with its telephone, a member class, a staff member and five messages.
const QString kMember = "00001234";
const QString kStoreNo = "0001234567";
// Track 2 runs: "A", the 10-digit store number, the 8-digit member, the visit count "0012" (shown
// as "回    数  12 回"), the class "01" (looked up as ゴールド), then entry, expiry and next dates, which
// appear as 2020/04/01, 2026/03/31 and 2024/04/10.
const QString kTrack2 =
    "A" + kStoreNo + kMember + "0012" + "01" + "20200401" + "20260331" + "20240410" + "9999";
// The first eight digits are the running total and the last six are this visit's points: 12345 in
// slot 9 and 120 in slot 10. keisu scales both, so 2 gives 24690 and 240.
const QString kTrack3 = "00012345000120";

// 40 bytes: cut to 12 characters on a message line, whole on the coupon.
const QString kLongMessage = "１２３４５６７８９０１２３４５６７８９０";
// The first 12 of the 20 full-width characters, as slots 12 and 29 expect; coupon slot 39 keeps
// all of kLongMessage.
const QString kLongMessageCut = "１２３４５６７８９０１２";
const QString kThanks = "ご来店ありがとうございます";
const QString kThanksCut = "ご来店ありがとうございま";
const QString kVisitMessage = "2024年3月5日";

// The pattern lands in the patern column, so one seeded store serves every layout, and each case
// then changes only what it tests.
void seedMember(LocalStore& store, const QString& pattern) {
    store.exec("INSERT INTO devodiv_kanri_TBL (patern, messege_1, messege_2, messege_3, "
               "messege_4, messege_5, write_data1, write_data2, write_data3, read_data1) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {pattern, kLongMessage, "ABC", kThanks, kVisitMessage, "m5", "山田花子", kTrack2,
                kTrack3, kStoreNo});
    // The store name, the telephone and the settings row are all keyed by kStoreNo, the same
    // number that track 2 carries after its "A".
    store.exec("INSERT INTO 他店舗マスタ VALUES (?, '東京本店')", {kStoreNo});
    store.exec("INSERT INTO 管理テーブル VALUES (?, '03-1234-5678')", {kStoreNo});
    store.exec("INSERT INTO 会員区分マスタ VALUES ('01', 'ゴールド')");
    store.exec("INSERT INTO 従業者マスタ VALUES ('S01', '佐藤')");
    // The store database, for the reservation switch of patterns M and V (not set: the
    // reservation comes from the local file).
    WebStandIns::makeDatabase(
        store.frontRoot() + QStringLiteral("/Ondrel.mdb"),
        {QStringLiteral("INSERT INTO 管理テーブル (会員番号) VALUES ('%1')").arg(kStoreNo)});
    // Positional values: 来店履歴1 2024-02-29 becomes 来店日, 次回予定日 2024-04-01 is pattern D's next date,
    // 会員期限 2025-03-31 fills slot 18, and points 150 and 20 become the A card's total and this
    // visit's points.
    store.exec("INSERT INTO 顧客マスタ VALUES (?, '山田花子', 'ﾔﾏﾀﾞﾊﾅｺ', '2024-02-29', "
               "'2024-01-10', '2024-04-01', '2025-03-31', 'S01', 'S01', 150, 20, 'ゴールド', "
               "'VIP')",
               {kMember});
}

using Slots = std::map<int, QString>;

// The job letter of a write for the member.
WriteRequest requestFor(const QString& memberText) {
    WriteRequest request;
    request.MemberText = memberText;
    return request;
}

QString blanks(int n) {
    return QString(n, u' ');
}

// The slots of the ranges, as the card holds them when assembly never reached them.
Slots unwritten(std::initializer_list<std::pair<int, int>> ranges) {
    // A null QString per slot, which is what cardLine returns for a line a failure stopped before;
    // listed over the family card, it blanks the reference entries too.
    Slots empty;
    for (const auto& [first, last] : ranges)
        for (int n = first; n <= last; ++n)
            empty[n] = QString();
    return empty;
}

// base is taken by value, and entries in changes replace those of the same slot.
Slots merged(Slots base, const Slots& changes) {
    for (const auto& [n, text] : changes)
        base[n] = text;
    return base;
}

// The E..Y card of the member.
const Slots kFamilyEYCard = {
    {1, blanks(8) + "東京本店"},
    {2, "会員ｺｰﾄﾞ 00001234"},
    {3, "氏  名 山田花子 様"},
    {4, "回    数  12 回"},
    {5, "会員区分  ゴールド"},
    {6, "入 会 日  2020/04/01"},
    {7, "有効期限  2026/03/31"},
    {8, "次回予定  2024/04/10"},
    {9, "12345"},
    {10, "今回ﾎﾟｲﾝﾄ  120"},
    {11, "累計ﾎﾟｲﾝﾄ"},
    {12, kLongMessageCut},
    {13, "ABC"},
    {14, "来店日 2024/02/29"},
    {15, "担 当 者  佐藤"},
    {16, kThanksCut},
    {18, "会員期限  2025/03/31"},
    {24, blanks(8) + "東京本店"},
    {25, blanks(4) + "TEL 03-1234-5678"},
    {26, "会員ｺｰﾄﾞ 00001234"},
    {27, "氏  名 山田花子 様"},
    {28, "来店日 2024/02/29"},
    {29, kLongMessageCut},
    {30, "ABC"},
    {31, kThanksCut},
};

// The A..D/Z card of the member.
const Slots kFamilyAtoDZCard = {
    {1, "会員No 00001234"},
    {2, "氏  名 山田花子 様"},
    {3, "来店日 2024年02月29日"},
    {4, kThanksCut},
    {5, "今回ﾎﾟｲﾝﾄ   20"},
    {6, "累計ﾎﾟｲﾝﾄ"},
    {7, "150"},
    {8, kLongMessageCut},
    {9, "ABC"},
    {10, "カ　ナ ﾔﾏﾀﾞﾊﾅｺ"},
    {11, "ゴールド 担当　佐藤"},
    {12, "担当者"},
};

// Only pattern Z fills slots 34 to 43; unlike the card lines, slots 39 and 41 keep the messages
// uncut.
const Slots kCoupon = {
    {34, "顧客コード：00001234"},
    {35, "顧客名：山田花子様"},
    {36, "今回来店日：" + kVisitMessage},
    {37, "★★★次回特典★★★"},
    {38, "技術料金クーポン期限"},
    {39, kLongMessage},
    {40, "ABC"},
    {41, kThanks},
    {42, "店舗名：東京本店"},
    {43, "TEL：03-1234-5678"},
};

// Message 4 (and 5) on the layouts with room for them.
const Slots kFourthMessage = {{20, kVisitMessage}, {32, kVisitMessage}};
const Slots kFifthMessage = {{21, "m5"}, {33, "m5"}};

// Pattern T: labels and values padded apart to 26 bytes, messages 4 and 5.
const Slots kPaddedCard =
    merged(merged(kFourthMessage, kFifthMessage), {{2, "会員No" + blanks(12) + "00001234"},
                                                   {3, "氏　名" + blanks(9) + "山田花子 様"},
                                                   {14, "来店日" + blanks(10) + "2024/02/29"},
                                                   {15, "ｾﾗﾋﾟｽﾄ" + blanks(16) + "佐藤"},
                                                   {28, "来店日" + blanks(10) + "2024/02/29"}});

// The same member's tracks issued by the client whose J and N cards propose the next date.
void proposalClient(LocalStore& store) {
    // Swaps this number in for the store number in track 2 and gives it its own store and
    // telephone rows, so the name and TEL lines still resolve; only J and N then change slot 8 to
    // 次回提案.
    const QString client = "0009751001";
    store.exec("UPDATE devodiv_kanri_TBL SET write_data2 = ?",
               {QString(kTrack2).replace(kStoreNo, client)});
    store.exec("INSERT INTO 他店舗マスタ VALUES (?, '東京本店')", {client});
    store.exec("INSERT INTO 管理テーブル VALUES (?, '03-1234-5678')", {client});
}

// The assignments are pasted into the SQL text, so callers pass literal SQL, quotes included.
void set(LocalStore& store, const QString& assignments) {
    store.exec("UPDATE devodiv_kanri_TBL SET " + assignments);
}

struct Case {
    const char* what;
    QString pattern;
    std::function<void(LocalStore&)> change; // applied to the seeded store
    // differences is merged over the family card; boxes lists the expected message-box texts in
    // the order shown; memberText is the request's MemberText; and localMemberNo is the expected
    // LocalMemberNo.
    Slots differences;                       // slots unlike the family's card
    QStringList boxes = {};
    QString memberText = kMember;
    QString localMemberNo = {};
};

const Case kCases[] = {
    // E..Y family
    {"E", "E", {}, {}},
    {"K", "K", {}, {}},
    {"Y", "Y", {}, {}},
    {"Q: messages 4 and 5", "Q", {}, merged(kFourthMessage, kFifthMessage)},
    {"S: message 4 and the expiry two years after 2024/02/29",
     "S",
     {},
     merged(kFourthMessage, {{44, "有効期限 2026/02/28"}})},
    {"S without a last visit", "S",
     [](LocalStore& s) { s.exec("UPDATE 顧客マスタ SET 来店履歴1 = NULL"); },
     merged(kFourthMessage, {{14, " "}, {28, " "}, {44, " "}})},
    {"T: padded labels", "T", {}, kPaddedCard},
    {"T with point names: the track's own digits", "T",
     [](LocalStore& s) { set(s, "konkai_name = '今回', ruikei_name = '累計'"); },
     merged(kPaddedCard, {{10, "今回 P" + blanks(12) + "000120 P"},
                          {11, "累計 P" + blanks(20)},
                          {22, blanks(7) + "12345 "},
                          {23, blanks(25) + "P"}})},
    {"T with point names and Keisu 2", "T",
     [](LocalStore& s) { set(s, "konkai_name = '今回', ruikei_name = '累計', keisu = 2"); },
     merged(kPaddedCard, {{9, "24690"},
                          {10, "今回 P" + blanks(15) + "240 P"},
                          {11, "累計 P" + blanks(20)},
                          {22, blanks(7) + "24690 "},
                          {23, blanks(25) + "P"}})},
    {"E with point names",
     "E",
     [](LocalStore& s) { set(s, "konkai_name = '今回', ruikei_name = '累計'"); },
     {{10, "今回  120"}, {11, "累計"}}},
    {"E with Keisu 0.5",
     "E",
     [](LocalStore& s) { set(s, "keisu = 0.5"); },
     {{9, "6172.5"}, {10, "今回ﾎﾟｲﾝﾄ  60"}}},
    {"V with ポイント and no last visit",
     "V",
     [](LocalStore& s) {
         set(s, "ruikei_name = 'ポイント'");
         // With no last visit, the 来店日 lines keep their label followed by one space, and 次回予約 is
         // printed with no date.
         s.exec("UPDATE 顧客マスタ SET 来店履歴1 = NULL");
     },
     {{11, "ポイント １２３４５P"}, {14, "来店日 "}, {17, "次回予約 "}, {28, "来店日 "}}},
    {"V with the tracks of another member",
     "V",
     [](LocalStore& s) {
         set(s, "ruikei_name = 'ポイント'");
         // A bare row for the other member, so the tracks now name a member whose dates are all
         // null, and slots 17 and 18 come out empty.
         s.exec("INSERT INTO 顧客マスタ (顧客コード) VALUES ('00005678')");
         s.exec("UPDATE devodiv_kanri_TBL SET write_data2 = ?",
                {QString(kTrack2).replace(kMember, "00005678")});
     },
     {{2, "会員ｺｰﾄﾞ 00005678"},
      {11, "ポイント １２３４５P"},
      {17, ""},
      {18, ""},
      {26, "会員ｺｰﾄﾞ 00005678"}}},
    {"M: no reservation line", "M", {}, {}},
    {"M: the next reservation of the local file, not today's",
     "M",
     [](LocalStore& s) {
         // Three reservations out of order; the expected line takes the 03-06 09:05 row and writes
         // it without leading zeros, as "3月6日 9:05".
         s.exec("INSERT INTO 予約テーブル VALUES (?, '2024-03-05', '08:00'), "
                "(?, '2024-03-07', '10:00'), (?, '2024-03-06', '09:05')",
                {kMember, kMember, kMember});
     },
     {{17, "次回予約 3月6日 9:05"}}},
    {"R with その他1", "R", {}, {{19, "VIP　　　　　"}}},
    {"R with a blank その他1",
     "R",
     [](LocalStore& s) { s.exec("UPDATE 顧客マスタ SET その他1 = '   '"); },
     {}},
    {"L with its member number", "L", {}, {}, {}, kMember, kStoreNo},
    {"J for the proposal client", "J", proposalClient, {{8, "次回提案  2024/04/10"}}},
    {"N for the proposal client", "N", proposalClient, {{8, "次回提案  2024/04/10"}}},
    {"K for the proposal client", "K", proposalClient, {}},
    {"E with all three tracks Null",
     "E",
     [](LocalStore& s) { set(s, "write_data1 = NULL, write_data2 = NULL, write_data3 = NULL"); },
     {{1, blanks(12)},
      {2, "会員ｺｰﾄﾞ  "},
      {3, "氏  名   様"},
      {4, "回    数  0 回"},
      {5, " "},
      {6, " "},
      {7, " "},
      {8, " "},
      {9, "0"},
      {10, "今回ﾎﾟｲﾝﾄ  0"},
      {18, ""},
      {24, blanks(12)},
      {25, blanks(10) + "TEL "},
      {26, "会員ｺｰﾄﾞ  "},
      {27, "氏  名   様"}}},
    {"E whose store table is missing",
     "E",
     [](LocalStore& s) { s.exec("DROP TABLE 他店舗マスタ"); },
     unwritten({{1, 44}}),
     {"err3078"}},
    {"E whose member class table is missing",
     "E",
     [](LocalStore& s) { s.exec("DROP TABLE 会員区分マスタ"); },
     unwritten({{5, 44}}),
     {"err3078"}},
    {"E whose staff table is missing",
     "E",
     [](LocalStore& s) { s.exec("DROP TABLE 従業者マスタ"); },
     unwritten({{15, 15}, {17, 44}}),
     {"err3078"}},
    {"R whose customer master is missing",
     "R",
     [](LocalStore& s) { s.exec("DROP TABLE 顧客マスタ"); },
     {{14, " "}, {15, " "}, {18, " "}, {28, " "}},
     {"kokyaku_mst_nameエラー　3078", "err3078"}},
    {"L whose management table is missing",
     "L",
     [](LocalStore& s) { s.exec("DROP TABLE 管理テーブル"); },
     merged(unwritten({{2, 44}}), {{1, "東京本店"}}),
     {"err3078"}},

    // A..D/Z family
    {"A", "A", {}, {}},
    {"B", "B", {}, {}},
    {"C", "C", {}, {}},
    {"an empty pattern", "", {}, {}},
    {"D: the next scheduled date", "D", {}, {{3, "次　回 2024年04月01日"}}},
    {"D without a next scheduled date",
     "D",
     [](LocalStore& s) { s.exec("UPDATE 顧客マスタ SET 次回予定日 = NULL"); },
     {{3, "　　　 "}}},
    {"A with point names and Keisu 2",
     "A",
     [](LocalStore& s) { set(s, "konkai_name = '今回', ruikei_name = '累計', keisu = 2"); },
     {{5, "今回   40"}, {6, "累計"}, {7, "300"}}},
    {"A whose member has Null everywhere",
     "A",
     [](LocalStore& s) {
         s.exec("UPDATE 顧客マスタ SET 顧客名 = NULL, カナ名 = NULL, 来店履歴1 = NULL, "
                "来店履歴2 = NULL, 次回予定日 = NULL, 会員期限 = NULL, 担当技術者コード = NULL, "
                "最終技術者コード = NULL, 買上ポイント = NULL, 買上ポイント_前回 = NULL, "
                "レベル3 = NULL, その他1 = NULL");
     },
     {{2, "氏  名  様"},
      {3, "来店日 "},
      {5, "今回ﾎﾟｲﾝﾄ   0"},
      {7, "0"},
      {10, "カ　ナ "},
      {11, "   担当　"}}},
    {"A without messages",
     "A",
     [](LocalStore& s) { s.exec("DELETE FROM devodiv_kanri_TBL"); },
     {{4, ""}, {8, ""}, {9, ""}}},
    {"Z: the coupon", "Z", {}, kCoupon},
    {"Z with a store name of 30 bytes", "Z",
     [](LocalStore& s) {
         // Fifteen full-width characters; the expected coupon line keeps only the first nine,
         // "あいうえおかきくけ".
         s.exec("UPDATE 他店舗マスタ SET 会員名 = 'あいうえおかきくけこさしすせそ'");
     },
     merged(kCoupon, {{42, "店舗名：あいうえおかきくけ"}})},
    {"Z with read_data1 Null",
     "Z",
     [](LocalStore& s) { set(s, "read_data1 = NULL"); },
     {},
     {"err94"}},
    {"Z whose store table is missing",
     "Z",
     [](LocalStore& s) { s.exec("DROP TABLE 他店舗マスタ"); },
     {},
     {"err3078"}},
};

// Runs every row of kCases in a fresh store so that no case sees another's changes.
TEST(CardLinesTest, EveryPatternFillsItsSlots) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        LocalStore store;
        seedMember(store, c.pattern);
        if (c.change)
            c.change(store);
        FakePlatform fake;
        Platform p = fake.platform(store.frontRoot());
        CardContent s;
        StoreSession session;
        EXPECT_TRUE(WriteSet(s, session, requestFor(c.memberText), p));

        // IsFamilyEY picks which reference card the differences are merged over; the empty pattern
        // falls to the A..D/Z card.
        const Slots& card = IsFamilyEY(c.pattern) ? kFamilyEYCard : kFamilyAtoDZCard;
        const Slots expected = merged(card, c.differences);
        // Checks every slot from 1 to 44, so a line written where the expectation has none fails
        // as a non-null text.
        for (int n = 1; n <= 44; ++n) {
            const auto found = expected.find(n);
            EXPECT_EQ(s.cardLine(n), found == expected.end() ? QString() : found->second)
                << "CardLine" << n;
        }
        EXPECT_EQ(s.LocalMemberNo, c.localMemberNo);
        QStringList boxes;
        for (const Box& box : fake.view.boxes)
            boxes << box.text;
        // An empty boxes list means the run must show no message box at all.
        EXPECT_EQ(boxes, c.boxes);
    }
}

// store is declared before fake and p, so it is already constructed when p takes its front root.
class CardLinesStoreTest : public ::testing::Test {
protected:
    void write() {
        CardContent s;
        StoreSession session;
        WriteSet(s, session, requestFor(kMember), p);
        cards.push_back(s);
    }

    // Reads messege_n from the settings row, whatever it holds after the write.
    QVariant message(int n) const {
        return store.value(QStringLiteral("SELECT messege_%1 FROM devodiv_kanri_TBL").arg(n));
    }

    LocalStore store;
    FakePlatform fake;
    Platform p = fake.platform(store.frontRoot());
    std::vector<CardContent> cards;
};

// The coupon texts are cleared by the write job once a card carries them, never while the
// lines are only being laid out.
TEST_F(CardLinesStoreTest, AssemblyLeavesTheCouponMessagesInTheStore) {
    seedMember(store, "Z");
    write();
    EXPECT_EQ(message(1).toString(), kLongMessage);
    EXPECT_EQ(message(4).toString(), kVisitMessage);
    EXPECT_TRUE(fake.view.boxes.empty());
}

// Plain C strings, unlike Case, because these rows only need a pattern and a member text.
struct Unprepared {
    const char* what;
    const char* pattern;
    std::function<void(LocalStore&)> change;
    const char* memberText;
};

// Track records that cannot be read leave nothing to write: WriteSet says so, and builds no
// line for a card that will not be printed.
TEST(CardLinesTest, TrackRecordsThatCannotBeReadAreReported) {
    const Unprepared cases[] = {
        {"A for a customer without a row", "A", {}, "00009999"},
        {"E without write_data3", "E",
         [](LocalStore& s) { s.exec("ALTER TABLE devodiv_kanri_TBL DROP COLUMN write_data3"); },
         "00012345"},
    };
    for (const Unprepared& c : cases) {
        SCOPED_TRACE(c.what);
        LocalStore store;
        seedMember(store, c.pattern);
        if (c.change)
            c.change(store);
        FakePlatform fake;
        Platform p = fake.platform(store.frontRoot());
        CardContent s;
        StoreSession session;

        EXPECT_FALSE(WriteSet(s, session, requestFor(QString::fromLatin1(c.memberText)), p));

        // No line is built at all, not even blanks, because the card will not be printed.
        for (int n = 1; n <= 44; ++n)
            EXPECT_EQ(s.cardLine(n), QString()) << "CardLine" << n;
        ASSERT_EQ(fake.view.boxes.size(), 1u);
        // Only the error prefix is pinned; the number after it differs between the two cases.
        EXPECT_TRUE(fake.view.boxes[0].text.startsWith(QStringLiteral("write_date_getエラー　")));
    }
}

// Settings that cannot be read would lay an E card out as pattern A, from the customer table:
// WriteSet says so and prepares nothing.
TEST(CardLinesTest, SettingsThatCannotBeReadAreReported) {
    LocalStore store;
    seedMember(store, "E");
    store.exec("DROP TABLE devodiv_kanri_TBL");
    FakePlatform fake;
    Platform p = fake.platform(store.frontRoot());
    CardContent s;
    StoreSession session;

    EXPECT_FALSE(WriteSet(s, session, requestFor(QStringLiteral("00012345")), p));

    // The tracks stay empty too, since nothing was read before the settings failed.
    EXPECT_EQ(s.WriteData2, QString());
    EXPECT_EQ(s.cardLine(1), QString());
    ASSERT_EQ(fake.view.boxes.size(), 1u);
    EXPECT_EQ(fake.view.boxes[0].text, QStringLiteral("SettingsLoadエラー　3078"));
}

// The store name lookup fails before the coupon is complete, and both coupon messages stay in the
// settings row.
TEST_F(CardLinesStoreTest, AFailedCouponKeepsTheMessages) {
    seedMember(store, "Z");
    store.exec("DROP TABLE 他店舗マスタ");
    write();
    EXPECT_EQ(message(1).toString(), kLongMessage);
    EXPECT_EQ(message(4).toString(), kVisitMessage);
}

TEST_F(CardLinesStoreTest, TheFailureBoxHasTheProgramTitleAndNoIcon) {
    seedMember(store, "E");
    store.exec("DROP TABLE 会員区分マスタ");
    write();
    // The failure box carries the bare error text, the program title, no icon, and application
    // modality.
    const std::vector<Box> expected = {
        {"err3078", kProgramTitle, BoxIcon::None, BoxModality::Application}};
    EXPECT_EQ(fake.view.boxes, expected);
}

TEST_F(CardLinesStoreTest, KeysWithQuotesAreLookedUpAsTheyStand) {
    const QString code = "O'Brien,"; // as long as a customer code
    seedMember(store, "R");
    store.exec("UPDATE devodiv_kanri_TBL SET write_data2 = ?",
               {QString(kTrack2).replace(kMember, code)});
    store.exec("INSERT INTO 顧客マスタ (顧客コード, その他1) VALUES (?, 'ok')", {code});
    write();
    EXPECT_EQ(cards.back().cardLine(2), "会員ｺｰﾄﾞ " + code);
    EXPECT_EQ(cards.back().cardLine(19), "ok　　　　　");
    // Two rows, the seeded member and the quoted one, so the lookup by the quoted code added or
    // removed nothing.
    EXPECT_EQ(store.value("SELECT COUNT(*) FROM 顧客マスタ").toInt(), 2);
}

} // namespace
