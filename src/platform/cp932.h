#pragma once
// Conversion between text and Windows code page 932 (Shift-JIS with the NEC and IBM
// extensions and the user-defined area). Every byte string the program exchanges with
// the card device, the INI files and the card layouts goes through here.

#include <QByteArray>
#include <QString>

namespace cp932 {

// Characters without a CP932 code become "?", as the Windows conversion does.
QByteArray encode(const QString& text);

// Bytes that are not valid CP932 become U+FFFD; a lone lead byte at the end too.
QString decode(const QByteArray& bytes);

// Number of bytes the text takes in CP932 (double-byte characters count two).
int byteLength(const QString& text);

} // namespace cp932
