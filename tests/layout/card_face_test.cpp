/*
 * Tests TrackWithControlByte, which scans a CardFace's three write records and gives the number of
 * the first track that holds a control character, or nullopt when none does. Each case sets the
 * three records and names the track expected at fault. The cases cover blank and empty records,
 * bytes below the space, DEL, and printable edges such as tilde and half-width katakana.
 */
#include "layout/card_face.h"

#include "qt_print.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct RecordsCase {
    const char* name;
    QString track1, track2, track3;
    std::optional<int> atFault;
};

// Prints only the case name, so a failing parameter reads plainly in the test output.
void PrintTo(const RecordsCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteRecords : public testing::TestWithParam<RecordsCase> {};

TEST_P(WriteRecords, NameTheFirstTrackHoldingAControlByte) {
    const RecordsCase& c = GetParam();
    CardFace card;
    card.WriteData1 = c.track1;
    card.WriteData2 = c.track2;
    card.WriteData3 = c.track3;
    // The result is an optional track number from 1 to 3; when both track 2 and track 3 hold a
    // control byte, the lower number, 2, is expected.
    EXPECT_EQ(TrackWithControlByte(card), c.atFault);
}

const QString kTrack2 = u";0000123456000123450012=N?"_s;
const QString kBlanks = QString(69, u' ');

// Test names come from the case names.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteRecords,
    testing::Values(
        RecordsCase{"prepared_records", u"3;3\"!!"_s, kTrack2, u"00012345000120"_s, std::nullopt},
        // The erase job's blank records, and records a missing settings row leaves empty.
        RecordsCase{"erase_records", kBlanks, kBlanks.left(68) + u'N', kBlanks, std::nullopt},
        RecordsCase{"empty_records", QString(), QString(), QString(), std::nullopt},
        RecordsCase{"etx_in_track_2", kBlanks, u";00001\x03\x04\x02WD:2/9?\x03"_s, kBlanks, 2},
        RecordsCase{"nul_in_track_1", u"A\0B"_s, kTrack2, kBlanks, 1},
        RecordsCase{"del_at_the_end_of_track_3", kBlanks, kTrack2, u"0001\x7F"_s, 3},
        RecordsCase{"tracks_2_and_3", kBlanks, u"\x1B"_s, u"\x1F"_s, 2},
        // Tilde and half-width katakana are characters, not control bytes.
        RecordsCase{"printable_edges", u" ~"_s, u"ｱﾝ"_s, u"!"_s, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
