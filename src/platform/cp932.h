#pragma once
// Conversion between text and Windows code page 932 (Shift-JIS with the NEC and IBM
// extensions and the user-defined area). Every byte string the program exchanges with
// the card device, the INI files and the card layouts goes through here.

#include <QByteArray>
#include <QString>

namespace cp932 {

// A character without a code of its own takes the one Windows' best fit gives it (é is e,
// ¥ is 5C, ¢ is 81 91), and a JIS form from a web page or a Mac that of its look-alike
// (the wave dash U+301C is 81 60, the code of ～), as cp932_best_fit.h has them; any other
// becomes "?", as the Windows conversion makes it.
QByteArray encode(const QString& text);

// Bytes that are not valid CP932 become U+FFFD, one for each byte or unassigned pair; so
// does a lead byte without its second byte (the byte after it is then read on its own).
QString decode(const QByteArray& bytes);

// Number of bytes the text takes in CP932 (double-byte characters count two).
int byteLength(const QString& text);

} // namespace cp932
