#pragma once
// Texts for the card reader/writer: its character encoding, and the fitting of card lines
// to widths counted in Shift-JIS bytes (a double-byte character takes two).

#include <QString>
#include <cstdint>
#include <optional>

// The device text of `text`: every character of the result stands for one byte once the
// sequencer converts the frame to CP932 (ASCII, ESC, half-width katakana). Double-byte
// characters become their two JIS X 0208 codes; in mode 1 each run of them stands between
// KanjiIn (ESC "K") and KanjiOut (ESC "H"), any other mode leaves the shift codes out, as
// the magnetic track wants them.
//
// Lead bytes F0..FC (user-defined characters and the IBM extensions, such as 髙) give a
// first code of 7F..98, outside the device's JIS rows. No CP932 character converts to a
// lone byte 80..98 (80 is unassigned, 81..98 are lead bytes), so the code would leave as
// "?" and the device, reading codes in pairs, would print some unrelated kanji. Such a
// character is sent as the geta mark 〓 (JIS 22 2E), the printer's sign for a character
// the font lacks; the pairing stays in step and re-encoding stays a no-op.
QString DeviceTextEncode(const QString& text, int16_t mode);

// The label, blanks and the value, `width` bytes in all with the value at the right. The
// label alone when the value is empty or null or the two do not fit; a null label gives
// the empty text.
QString LabelValuePad(const std::optional<QString>& label, const std::optional<QString>& value,
                      int16_t width);

// The longest leading part of `text`, in whole characters, of at most `width` bytes.
QString ByteWidthCut(const QString& text, int16_t width);

// Track 1 of a card read back into text: every two neighbouring bytes in 21..7E are one
// JIS X 0208 code (ASCII letters and digits included), anything else stays as it was.
QString JisTextDecode(const QString& text);
