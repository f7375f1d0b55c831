#pragma once
// The encoding a settings file is written in, told from its bytes. The store's PCs write
// these files with Notepad or the profile functions: UTF-16 with a mark (what Windows' own
// profile functions read as Unicode), UTF-8 with or without a mark (Notepad's default since
// Windows 10), or the ANSI code page of a Japanese Windows, CP932.

#include <QByteArray>
#include <QString>

namespace profile {

enum class SettingsEncoding { Cp932, Utf8, Utf8WithMark, Utf16Le, Utf16Be };

// A mark decides; without one, UTF-8 when every byte is valid UTF-8 and some byte is above
// 0x7F (text in CP932 hardly ever is), CP932 otherwise.
SettingsEncoding encodingOf(const QByteArray& bytes);

// The text of the file, its mark left out.
QString decode(const QByteArray& bytes, SettingsEncoding encoding);

// How the encoding is named to the person installing: "UTF-16LE", "CP932", ...
QString nameOf(SettingsEncoding encoding);

} // namespace profile
