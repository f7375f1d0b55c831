// The CP932 codec both ways. Bytes come from the device, the INI files and the databases;
// texts from anywhere, as UTF-16 units, lone surrogates included. A character without a
// code of its own takes its best-fit code where it has one.

#include "platform/cp932.h"
#include "platform/internal/cp932_best_fit.h"
#include "property.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// ICU's one fallback from the private use area, a vendor's № that becomes 87 82.
constexpr char16_t kIcuPrivateUseFallback = 0xF86F;

// Code points, with a lone surrogate counting as one.
qsizetype CharacterCount(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i, ++count)
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
    return count;
}

// The code of one character (a surrogate pair, or a lone unit): its own, its best-fit code,
// or "?".
QByteArray CodeOfCharacter(QStringView character) {
    const QByteArray code = cp932::encode(character.toString());
    const std::optional<QByteArray> bestFit =
        character.size() == 1 ? cp932::bestFitCode(character[0]) : std::nullopt;
    if (bestFit)
        Require(code == *bestFit, "a best-fit character takes its best-fit code",
                Units(character.toString()));
    else if (code != "?" && character != QChar(kIcuPrivateUseFallback))
        Require(cp932::decode(code) == character, "a character takes its own code or \"?\"",
                Units(character.toString()));
    return code;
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
    // One character in, one out: its own code, its best-fit code, or "?".
    const QByteArray encoded = cp932::encode(text);
    Require(CharacterCount(cp932::decode(encoded)) == CharacterCount(text),
            "encoding keeps every character", Units(text));
    // The best-fit characters split the text for the platform's converter: no neighbour
    // may change.
    QByteArray byCharacter;
    for (qsizetype i = 0; i < text.size();) {
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        byCharacter += CodeOfCharacter(QStringView(text).sliced(i, pair ? 2 : 1));
        i += pair ? 2 : 1;
    }
    Require(encoded == byCharacter, "a text encodes as its characters one by one", Units(text));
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
