// The CP932 codec both ways. Bytes come from the device, the INI files and the databases;
// texts from anywhere, as UTF-16 units, lone surrogates included.

#include "cp932.h"
#include "property.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Code points, with a lone surrogate counting as one.
qsizetype CharacterCount(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return count;
}

void DecodeThenEncode(const QByteArray& bytes) {
    const QString text = cp932::decode(bytes);
    // Every CP932 character lies in the BMP and takes at least one byte.
    Require(text.size() <= bytes.size(), "decoding never lengthens", Units(text));
    // A decoded character has a code, so it comes back; a replacement comes back as "?".
    QString expected = text;
    expected.replace(QChar::ReplacementCharacter, u'?');
    const QByteArray encoded = cp932::encode(text);
    Require(cp932::decode(encoded) == expected, "a decoded text encodes back", Units(text));
    Require(cp932::byteLength(text) == encoded.size(), "the byte length is the encoded length");
}

void EncodeThenDecode(const QString& text) {
    // One character in, one out: a code, or "?" for a character without one.
    Require(CharacterCount(cp932::decode(cp932::encode(text))) == CharacterCount(text),
            "encoding keeps every character", Units(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    DecodeThenEncode(QByteArray::fromRawData(bytes, qsizetype(size)));
    QString units(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(units.data(), data, size_t(units.size()) * sizeof(QChar));
    EncodeThenDecode(units);
    return 0;
}
