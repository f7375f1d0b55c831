// Texts on their way to the device. The input is a text in CP932 or, when its first byte is
// odd, in UTF-8, so that characters without a CP932 code come too.
//
// Two properties: print slots may already hold encoded text, so encoding in mode 1 again
// must change nothing; and a text written to track 1 in mode 0 must read back as it was,
// a character without a code of its own as the look-alike its best-fit code stands for
// (¢ as ￠, U+2212 as －). The read-back holds for the characters track 1 carries:
// double-byte characters of the device's JIS rows and single bytes that are no JIS code
// (blanks, controls, half-width katakana). An ASCII letter or digit reads as half of a JIS
// code, as the track's reader expects there, so it is left out of that text, and so is a
// character that becomes one (é as e, or "?").

#include "layout/device_text.h"
#include "platform/cp932.h"
#include "property.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace {

constexpr uchar kFirstJisByte = 0x21;
constexpr uchar kLastJisByte = 0x7E;
// Lead bytes from F0 on lie outside the device's JIS rows: they go out as the geta mark.
constexpr uchar kFirstOutsideLead = 0xF0;

QString TextOf(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.isEmpty())
        return {};
    return bytes[0] & 1 ? QString::fromUtf8(bytes.sliced(1)) : cp932::decode(bytes.sliced(1));
}

bool TrackOneCarries(const QString& character) {
    const QByteArray bytes = cp932::encode(character);
    const uchar first = uchar(bytes[0]);
    if (bytes.size() == 2)
        return first < kFirstOutsideLead;
    return first < kFirstJisByte || first > kLastJisByte;
}

// The characters of `text` that track 1 carries, in order.
QString TrackOneText(const QString& text) {
    QString kept;
    for (qsizetype i = 0; i < text.size();) {
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const qsizetype width = pair ? 2 : 1;
        const QString character = text.sliced(i, width);
        if (TrackOneCarries(character))
            kept += character;
        i += width;
    }
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = TextOf(data, size);

    const QString printed = DeviceTextEncode(text, 1);
    Require(DeviceTextEncode(printed, 1) == printed, "encoding an encoded print text again",
            Units(text));

    const QString track = TrackOneText(text);
    const QString written = cp932::decode(cp932::encode(track));
    Require(JisTextDecode(DeviceTextEncode(track, 0)) == written, "track 1 reads back as written",
            Units(track));
    return 0;
}
