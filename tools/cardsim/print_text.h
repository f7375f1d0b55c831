#pragma once
// What a print line shows, read back from the device text the host sent: where the line
// stands and its characters with the size they are drawn at.
//
//   PD:0/x/y/           position: x across the card, y down it, in the device's units
//   ESC K ... ESC H     a run of two-byte JIS X 0208 codes
//   ESC e d1 d2         the size of the characters that follow: d1 times the height, d2
//                       times the width ("11" normal, "22" double size, "21" double height,
//                       which the member's name in pattern P gets: its line has the room
//                       below it, not beside it)
//   any other byte      one character: ASCII or half-width katakana
//
// Bytes the device cannot make sense of become U+FFFD and the rest of the line is read on.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>
#include <vector>

namespace cardsim {

inline constexpr char Esc = 0x1B;

// One print command's line: where it goes ("PD:0/x/y/") and the device text drawn there, as
// sent (single-byte characters, kanji as JIS pairs between ESC K and ESC H, sizes ESC e nn).
struct PrintLine {
    QByteArray position;
    QByteArray deviceText;
    bool operator==(const PrintLine&) const = default;
};

// Splits the text of a print command at the end of its position.
PrintLine splitPrintLine(const QByteArray& commandText);

struct CharacterSize {
    int height = 1;
    int width = 1;
    // The digits as the host sends them after ESC "e".
    QString code() const { return QString::number(height * 10 + width); }
    bool operator==(const CharacterSize&) const = default;
};

// Characters in a row drawn at one size.
struct TextRun {
    CharacterSize size;
    QString text;
    bool operator==(const TextRun&) const = default;
};

struct DecodedLine {
    // As sent, leading zeros kept; a number only where the text is one.
    QString xText;
    QString yText;
    std::optional<int> x;
    std::optional<int> y;
    // A size set with nothing after it leaves no run.
    std::vector<TextRun> runs;

    QString text() const;
};

std::vector<TextRun> decodeDeviceText(QByteArrayView bytes);
DecodedLine decodePrintLine(const PrintLine& line);

} // namespace cardsim
