/*
 * Tells a settings file's encoding from its bytes and turns those bytes into text. encodingOf
 * checks the rows of kEncodings that carry a mark, in table order, and otherwise chooses between
 * UTF-8 and CP932 by content. decode strips the chosen encoding's mark when present and decodes
 * the rest, and nameOf reads the display name from the same table.
 */
#include "platform/settings_encoding.h"

#include "platform/cp932.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <algorithm>

namespace profile {
namespace {

struct EncodingRow {
    SettingsEncoding encoding;
    QByteArrayView mark; // the bytes that open a file so marked; none for the unmarked ones
    const char* name;
};

constexpr EncodingRow kEncodings[] = {
    {SettingsEncoding::Utf8WithMark, "\xEF\xBB\xBF", "UTF-8 with BOM"},
    {SettingsEncoding::Utf16Le, "\xFF\xFE", "UTF-16LE"},
    {SettingsEncoding::Utf16Be, "\xFE\xFF", "UTF-16BE"},
    {SettingsEncoding::Utf8, {}, "UTF-8"},
    {SettingsEncoding::Cp932, {}, "CP932"},
};

// Every SettingsEncoding value has a row in kEncodings, so the search always finds one and the
// dereference never reaches the end.
const EncodingRow& rowOf(SettingsEncoding encoding) {
    return *std::find_if(std::begin(kEncodings), std::end(kEncodings),
                         [encoding](const EncodingRow& row) { return row.encoding == encoding; });
}

bool holdsNonAscii(const QByteArray& bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) > 0x7F; });
}

QString fromUtf16(const QByteArray& bytes, QStringConverter::Encoding byteOrder) {
    // An odd last byte becomes U+FFFD instead of being held back for more.
    QStringDecoder decoder(byteOrder, QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

} // namespace

SettingsEncoding encodingOf(const QByteArray& bytes) {
    for (const EncodingRow& row : kEncodings)
        if (!row.mark.isEmpty() && bytes.startsWith(row.mark))
            return row.encoding;
    // Pure ASCII reads the same either way and falls to CP932; bytes E3 81 82 are valid UTF-8
    // above 0x7F, so they give Utf8.
    return holdsNonAscii(bytes) && bytes.isValidUtf8() ? SettingsEncoding::Utf8
                                                       : SettingsEncoding::Cp932;
}

QString decode(const QByteArray& bytes, SettingsEncoding encoding) {
    const QByteArrayView mark = rowOf(encoding).mark;
    // An unmarked encoding has an empty mark, which every array starts with, so slicing zero bytes
    // leaves the input whole.
    const QByteArray text = bytes.startsWith(mark) ? bytes.sliced(mark.size()) : bytes;
    switch (encoding) {
    case SettingsEncoding::Cp932:
        return cp932::decode(text);
    case SettingsEncoding::Utf8:
    case SettingsEncoding::Utf8WithMark:
        return QString::fromUtf8(text);
    case SettingsEncoding::Utf16Le:
        return fromUtf16(text, QStringConverter::Utf16LE);
    case SettingsEncoding::Utf16Be:
        return fromUtf16(text, QStringConverter::Utf16BE);
    }
    return {};
}

QString nameOf(SettingsEncoding encoding) {
    return QString::fromLatin1(rowOf(encoding).name);
}

} // namespace profile
