/*
 * Checks how ReadDataSet stores three read tracks into the first row of devodiv_kanri_TBL. Each
 * track loses its two-character trailer. Track one is decoded, as the expected values show, when
 * the row's pattern is E, and kept as read when it is A. A store that cannot be reached, or a
 * pattern that cannot be read, is shown as one message box.
 */
#include "launch/internal/read_result_store.h"

#include "fakes.h"
#include "local_store.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

class ReadResults : public testing::Test {
protected:
    // One settings row with pattern E and old values, so a test can tell which columns were
    // overwritten.
    void SetUp() override {
        store.exec("INSERT INTO devodiv_kanri_TBL (patern, read_data1, read_data2, read_data3) "
                   "VALUES ('E', 'old1', 'old2', 'old3')");
    }
    QVariantList stored() const {
        return {store.value("SELECT read_data1 FROM devodiv_kanri_TBL"),
                store.value("SELECT read_data2 FROM devodiv_kanri_TBL"),
                store.value("SELECT read_data3 FROM devodiv_kanri_TBL")};
    }

    LocalStore store;
    FakePlatform fakes;
    // Members are initialised in declaration order, so store exists before its front root is
    // passed here.
    Platform platform = fakes.platform(store.frontRoot());
};

struct StoreCase {
    const char* name;
    const char* pattern;
    QString track1, track2, track3;
    QVariantList expected;
};

class StoringTracks : public ReadResults, public testing::WithParamInterface<StoreCase> {};

TEST_P(StoringTracks, CutsTheTrailerAndDecodesTrackOneForTheEYFamily) {
    const StoreCase& c = GetParam();
    // The pattern is set in the row before the call, because the decoding of track one depends on
    // it.
    store.exec("UPDATE devodiv_kanri_TBL SET patern = ?", {QString::fromLatin1(c.pattern)});
    ReadDataSet(platform, {c.track1, c.track2, c.track3});
    EXPECT_EQ(stored(), c.expected);
    EXPECT_TRUE(fakes.view.boxes.empty());
}

// 67 characters followed by the two-character trailer; once stored, only the 67 remain.
const QString kFullTrack = QString(67, u'7') + QStringLiteral("\x03X");

// A track that is only the trailer, any two characters, or anything shorter than two is stored as
// null. Track three of jis_name_for_E and both short cases show this.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoringTracks,
    testing::Values(StoreCase{"full_tracks",
                              "A",
                              kFullTrack,
                              kFullTrack,
                              kFullTrack,
                              {QString(67, u'7'), QString(67, u'7'), QString(67, u'7')}},
                    StoreCase{"jis_name_for_E",
                              "E",
                              QStringLiteral("0!$\"\x03X"),
                              QStringLiteral("12\x03X"),
                              QStringLiteral("\x03X"),
                              {QStringLiteral("亜あ"), QStringLiteral("12"), QVariant()}},
                    StoreCase{"plain_name_for_A",
                              "A",
                              QStringLiteral("0!$\"\x03X"),
                              QStringLiteral("12\x03X"),
                              QStringLiteral("3\x03X"),
                              {QStringLiteral("0!$\""), QStringLiteral("12"), QStringLiteral("3")}},
                    StoreCase{"two_characters_are_null",
                              "E",
                              QStringLiteral("ab"),
                              QStringLiteral("ab"),
                              QStringLiteral("ab"),
                              {QVariant(), QVariant(), QVariant()}},
                    StoreCase{"shorter_than_the_trailer_is_null",
                              "E",
                              QStringLiteral("a"),
                              QString(),
                              QStringLiteral("a"),
                              {QVariant(), QVariant(), QVariant()}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadResults, NoSettingsRowWritesNothingAndReportsNothing) {
    // With no row in the table, none is inserted in its place.
    store.exec("DELETE FROM devodiv_kanri_TBL");
    ReadDataSet(platform, {kFullTrack, kFullTrack, kFullTrack});
    EXPECT_EQ(store.value("SELECT COUNT(*) FROM devodiv_kanri_TBL").toInt(), 0);
    EXPECT_TRUE(fakes.view.boxes.empty());
}

TEST_F(ReadResults, AStoreThatCannotBeWrittenIsShownAndTheJobGoesOn) {
    // Without the store file the write fails; the failure becomes one box, and the file is not
    // created again.
    QFile::remove(store.path());
    EXPECT_NO_THROW(ReadDataSet(platform, {kFullTrack, kFullTrack, kFullTrack}));
    ASSERT_EQ(fakes.view.boxes.size(), 1u);
    EXPECT_TRUE(fakes.view.boxes[0].text.startsWith(QStringLiteral("実行時エラー '3024':")));
    EXPECT_EQ(fakes.view.boxes[0].title, QStringLiteral("devodiv"));
    EXPECT_FALSE(QFile::exists(store.path()));
}

// Taken as "A", a pattern that cannot be read would store the JIS codes of an E..Y card as
// the member's name: the store step fails instead, and nothing is stored.
TEST_F(ReadResults, APatternThatCannotBeReadStoresNothing) {
    // Without the patern column the pattern cannot be read, so the call returns false and the old
    // values of the row stay.
    store.exec("ALTER TABLE devodiv_kanri_TBL DROP COLUMN patern");
    EXPECT_FALSE(ReadDataSet(platform, {QStringLiteral("0!$\"\x03X"), kFullTrack, kFullTrack}));
    EXPECT_EQ(stored(), (QVariantList{QStringLiteral("old1"), QStringLiteral("old2"),
                                      QStringLiteral("old3")}));
    ASSERT_EQ(fakes.view.boxes.size(), 1u);
    EXPECT_TRUE(fakes.view.boxes[0].text.startsWith(QStringLiteral("実行時エラー '3265':")));
}

TEST_F(ReadResults, OnlyTheFirstRowIsWritten) {
    // A second row; only read_data2 of each row is checked, and only row 1 takes the new value.
    store.exec("INSERT INTO devodiv_kanri_TBL (patern, read_data2) VALUES ('A', 'second')");
    ReadDataSet(platform, {QString(), QStringLiteral("new\x03X"), QString()});
    EXPECT_EQ(store.value("SELECT read_data2 FROM devodiv_kanri_TBL WHERE rowid = 1"),
              QVariant(QStringLiteral("new")));
    EXPECT_EQ(store.value("SELECT read_data2 FROM devodiv_kanri_TBL WHERE rowid = 2"),
              QVariant(QStringLiteral("second")));
}

} // namespace
