/*
 * Checks the message helpers against a LocalStore holding the settings table and a FakePlatform
 * whose Platform points at that store's front root. MessegeGet reads the five message columns of
 * the settings row and keeps as many as the layout pattern allows, MessegeCut trims one message to
 * what fits 24 bytes, and WriteSet_Patern_U fills the card lines of pattern U from the request's
 * command fields and the first three messages. A test calls messagesRow first when it needs a
 * settings row. fake.view.boxes records each message box a call shows, so an empty list means no
 * error was reported.
 */
#include "content/internal/messages.h"

#include "fakes.h"
#include "local_store.h"

#include <gtest/gtest.h>
#include <map>

namespace {

class MessagesTest : public ::testing::Test {
protected:
    // Binds the five values in order to messege_1..messege_5 of a new row; no other column is set
    // by this insert.
    void messagesRow(const QVariantList& five) {
        store.exec("INSERT INTO devodiv_kanri_TBL (messege_1, messege_2, messege_3, messege_4, "
                   "messege_5) VALUES (?, ?, ?, ?, ?)",
                   five);
    }

    LocalStore store;
    FakePlatform fake;
    // Built from fake and store, so it must stay declared after both: members are initialised in
    // declaration order.
    Platform p = fake.platform(store.frontRoot());
    CardContent s;
    WriteRequest request;
};

// --- MessegeGet ---

TEST_F(MessagesTest, EachPatternGetsItsMessages) {
    // With all five messages present, each case shows how many leading ones a pattern keeps: three
    // for K, A and lowercase q, four for S and Z, all five for Q and T.
    messagesRow({"m1", "m2", "m3", "m4", "m5"});
    const struct {
        QString pattern;
        std::array<QString, 5> messages;
    } cases[] = {
        {"K", {"m1", "m2", "m3", "", ""}},     {"A", {"m1", "m2", "m3", "", ""}},
        {"Q", {"m1", "m2", "m3", "m4", "m5"}}, {"T", {"m1", "m2", "m3", "m4", "m5"}},
        {"S", {"m1", "m2", "m3", "m4", ""}},   {"Z", {"m1", "m2", "m3", "m4", ""}},
        {"q", {"m1", "m2", "m3", "", ""}},
    };
    for (const auto& c : cases) {
        CardMessages out;
        // True whenever the settings row was read, whatever the pattern.
        EXPECT_TRUE(MessegeGet(c.pattern, p, out));
        EXPECT_EQ(out.text, c.messages) << c.pattern.toStdString();
    }
}

TEST_F(MessagesTest, UnreadableMessagesAreEmpty) {
    // Null reads as empty and the number 12 as its text "12"; dropping messege_3 makes that column
    // unreadable, and it too reads as empty without failing the call or showing a box.
    messagesRow({QVariant(), 12, "m3", QVariant(), "m5"});
    store.exec("ALTER TABLE devodiv_kanri_TBL DROP COLUMN messege_3");
    CardMessages out;
    EXPECT_TRUE(MessegeGet("Q", p, out));
    EXPECT_EQ(out.text, (std::array<QString, 5>{"", "12", "", "", "m5"}));
    EXPECT_TRUE(fake.view.boxes.empty());
}

TEST_F(MessagesTest, WithoutASettingsRowThereAreNoMessages) {
    // Built with false, this store has no file at all, while the fixture's store has the table but
    // no row.
    LocalStore missing(false);
    for (const QString& root : {store.frontRoot(), missing.frontRoot()}) {
        Platform op = fake.platform(root);
        // Starts filled so the check shows that a failed read clears all five texts rather than
        // leaving them.
        CardMessages out{{"a", "b", "c", "d", "e"}};
        EXPECT_FALSE(MessegeGet("Q", op, out));
        EXPECT_EQ(out.text, (std::array<QString, 5>{}));
    }
    EXPECT_TRUE(fake.view.boxes.empty());
}

// --- MessegeCut ---

TEST(MessegeCut, KeepsWhatFitsTwentyFourBytes) {
    // Each full-width character takes two bytes and each half-width katakana one, so 30 full-width
    // ones keep 12 (24 bytes). 23 ASCII bytes plus a two-byte character would reach byte 25, so
    // that character is dropped rather than split. A character the code page lacks becomes "?".
    const QString fullWidth30 = QString(30, QChar(u'あ'));
    const QString ascii23 = QString(23, u'a');
    const struct {
        const char* what;
        QString message;
        QString cut;
    } cases[] = {
        {"short", "ABC", "ABC"},
        {"empty", "", ""},
        {"30 full-width characters", fullWidth30, QString(12, QChar(u'あ'))},
        {"double-byte character ending at byte 24", QString(22, u'a') + "漢字",
         QString(22, u'a') + "漢"},
        {"double-byte character split at byte 24", ascii23 + "漢", ascii23},
        {"half-width katakana count one", QString(30, QChar(u'ｱ')), QString(24, QChar(u'ｱ'))},
        {"100 characters", QString(100, u'x'), QString(24, u'x')},
        {"outside the code page", "A😀B", "A?B"},
        {"wave dash of the code page", "10～20", "10～20"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessegeCut(c.message), c.cut) << c.what;
}

// --- WriteSet_Patern_U ---

const QStringList kTenFields = {"0009751001", "00000042",   "山田花子", "2024/03/05", "ゴールド",
                                "1,234",      "2024/03/01", "14:00",    "2024/02/01", "11:00"};

TEST_F(MessagesTest, PatternULaysOutTheLaunchFields) {
    // The first message is longer than 24 bytes: slot 12 gets its first 12 characters, 24 bytes.
    messagesRow({"今月のおすすめは季節のケーキです。ぜひどうぞ", "m2", "m3", "m4", "m5"});
    s.LayoutPattern = "U";
    request.CommandFields = kTenFields;
    // Every slot starts as "old", so the check below can tell written, emptied and untouched slots
    // apart.
    for (int n = 1; n <= 44; ++n)
        s.cardLine(n) = "old";
    WriteSet_Patern_U(s, request, p);

    // Labels spelt out by code point: full-width blanks and digits, half-width katakana.
    const std::map<int, QString> expected = {
        {1, u"会 員 No 0009751001"_qs},
        {2, u"顧客\uFF7A\uFF70\uFF84\uFF9E 00000042"_qs},
        {3, u"名\u3000\u3000前 山田花子様"_qs},
        {4, u"発 行 日 2024/03/05"_qs},
        {5, u"\uFF7D\uFF83\uFF70\uFF80\uFF7D ゴールド"_qs},
        {6, u"累計pt\u3000\u3000"_qs},
        {7, u"1,234"_qs},
        {8, u"来店日\uFF11\u30002024/03/01"_qs},
        {9, u"     14:00"_qs},
        {10, u"来店日\uFF12\u30002024/02/01"_qs},
        {11, u"     11:00"_qs},
        {12, u"今月のおすすめは季節のケ"_qs},
        {13, u"m2"_qs},
        {14, u"m3"_qs},
    };
    for (int n = 1; n <= 44; ++n) {
        // Slots 1..14 are written and 15..18, 20 and 21 emptied; 19 and 22..44 must still read
        // "old".
        const bool emptied = (n >= 15 && n <= 18) || n == 20 || n == 21;
        const auto it = expected.find(n);
        const QString want = it != expected.end() ? it->second : emptied ? "" : "old";
        EXPECT_EQ(s.cardLine(n), want) << "slot " << n;
    }
    EXPECT_TRUE(fake.view.boxes.empty());
}

// Names up to 15 characters get the honorific appended; 16 or 17 characters are kept without it,
// longer ones are cut to 17, and an empty name still gets it.
TEST_F(MessagesTest, PatternUNameKeepsTheHonorificUpToFifteenCharacters) {
    const QString label = u"名\u3000\u3000前 "_qs;
    const struct {
        QString name;
        QString line;
    } cases[] = {
        {"", label + "様"},
        {QString(15, u'N'), label + QString(15, u'N') + "様"},
        {QString(16, u'N'), label + QString(16, u'N')},
        {QString(17, u'N'), label + QString(17, u'N')},
        {QString(20, u'N'), label + QString(17, u'N')},
    };
    for (const auto& c : cases) {
        // Reset on each pass because the case overwrites field index 2, the name.
        request.CommandFields = kTenFields;
        request.CommandFields[2] = c.name;
        WriteSet_Patern_U(s, request, p);
        EXPECT_EQ(s.cardLine(3), c.line) << c.name.size();
    }
}

TEST_F(MessagesTest, PatternUWithoutAStatusLeavesItsLineEmpty) {
    request.CommandFields = kTenFields;
    // Field index 4 is the status; when it is empty slot 5 gets no label either, while slot 4 is
    // still written.
    request.CommandFields[4] = "";
    WriteSet_Patern_U(s, request, p);
    EXPECT_EQ(s.cardLine(5), "");
    EXPECT_EQ(s.cardLine(4), "発 行 日 2024/03/05");
}

TEST_F(MessagesTest, PatternUWithTooFewFieldsStopsWithItsBox) {
    messagesRow({"m1", "m2", "m3", QVariant(), QVariant()});
    // Each slot is written as soon as its field is there: with five fields the points
    // label of slot 6 needs none and is written too.
    const struct {
        qsizetype fields;
        // Slots are filled in order, one or two per field. With 9 fields (indices 0..8) slots
        // 1..10 are written and slot 11, which needs index 9, is not; the message slots stay empty
        // too.
        int slotsWritten;
    } cases[] = {{9, 10}, {5, 6}, {0, 0}};
    for (const auto& c : cases) {
        // Card, fields and recorded boxes are reset per case so one case's output cannot satisfy
        // the next.
        s = CardContent();
        request.CommandFields = kTenFields.first(c.fields);
        fake.view.boxes.clear();
        WriteSet_Patern_U(s, request, p);
        // Whatever the count, one error box is shown per call, titled after the function and modal
        // to the application.
        ASSERT_EQ(fake.view.boxes.size(), 1u);
        EXPECT_EQ(fake.view.boxes[0], (Box{"WriteSet_Patern_U", u"エラー"_qs, BoxIcon::Error,
                                           BoxModality::Application}));
        for (int n = 1; n <= 14; ++n)
            EXPECT_EQ(s.cardLine(n).isEmpty(), n > c.slotsWritten)
                << c.fields << " fields, slot " << n;
    }
}

TEST_F(MessagesTest, PatternUWithoutASettingsRowHasNoMessageLines) {
    // No settings row was inserted, so slots 12..14 are emptied, even one holding "old", while the
    // field slots are still written.
    request.CommandFields = kTenFields;
    s.cardLine(12) = "old";
    WriteSet_Patern_U(s, request, p);
    EXPECT_EQ(s.cardLine(11), "     11:00");
    EXPECT_EQ(s.cardLine(12), "");
    EXPECT_EQ(s.cardLine(13), "");
    EXPECT_EQ(s.cardLine(14), "");
}

} // namespace
