#include "cp932.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <array>

namespace {

// ICU's Windows-31J table: the double-byte area maps exactly as Windows does (81 60 is
// U+FF5E, IBM extensions encode to FA..FC, F0..F9 is the user-defined area).
constexpr char kCodecName[] = "windows-31j";

constexpr QChar kReplacement = QChar::ReplacementCharacter;

// ICU keeps IBM's control-code rotation in this table (byte 1A is U+001C, 1C is U+007F,
// 7F is U+001A), while Windows maps 00..7F to themselves. None of the three bytes can be
// the second byte of a pair, so rotating them back on the byte side is exact.
struct ControlRotation {
    char icu;
    char windows;
};
constexpr std::array<ControlRotation, 3> kRotation = {{{0x1A, 0x1C}, {0x1C, 0x7F}, {0x7F, 0x1A}}};

QByteArray icuToWindows(QByteArray bytes) {
    for (char& b : bytes)
        for (const auto& r : kRotation)
            if (b == r.icu) {
                b = r.windows;
                break;
            }
    return bytes;
}

QByteArray windowsToIcu(QByteArray bytes) {
    for (char& b : bytes)
        for (const auto& r : kRotation)
            if (b == r.windows) {
                b = r.icu;
                break;
            }
    return bytes;
}

bool isLeadByte(uchar b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool isTrailByte(uchar b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// The slow path for a text with an unmappable character: each character on its own, so
// that only the unmappable ones become "?" (ICU would give FC FC for them).
QByteArray encodeEachCharacter(QStringView text) {
    QByteArray bytes;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        QStringEncoder encoder(kCodecName);
        const QByteArray one = encoder.encode(text.sliced(i, width));
        const bool unpairedSurrogate = width == 1 && text[i].isSurrogate();
        bytes += encoder.hasError() || unpairedSurrogate ? QByteArray("?") : one;
        i += width;
    }
    return bytes;
}

// The slow path after ICU reported invalid bytes: each character's bytes on their own,
// with a fresh decoder each time (the error flag never resets), so that every invalid
// byte, unassigned pair or lone lead byte shows as U+FFFD instead of vanishing.
QString decodeEachCharacter(const QByteArray& icuBytes) {
    QString text;
    for (qsizetype i = 0; i < icuBytes.size();) {
        const bool pair = isLeadByte(uchar(icuBytes[i])) && i + 1 < icuBytes.size() &&
                          isTrailByte(uchar(icuBytes[i + 1]));
        const qsizetype width = pair ? 2 : 1;
        QStringDecoder decoder(kCodecName, QStringConverter::Flag::Stateless);
        const QString one = decoder.decode(icuBytes.sliced(i, width));
        text += decoder.hasError() || one.isEmpty() ? QString(kReplacement) : one;
        i += width;
    }
    return text;
}

} // namespace

namespace cp932 {

QByteArray encode(const QString& text) {
    QStringEncoder encoder(kCodecName);
    QByteArray bytes = encoder.encode(text);
    // ICU drops an unpaired surrogate without reporting it.
    if (encoder.hasError() || !QStringView(text).isValidUtf16())
        bytes = encodeEachCharacter(text);
    return icuToWindows(std::move(bytes));
}

QString decode(const QByteArray& bytes) {
    const QByteArray icuBytes = windowsToIcu(bytes);
    QStringDecoder decoder(kCodecName, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(icuBytes);
    return decoder.hasError() ? decodeEachCharacter(icuBytes) : text;
}

int byteLength(const QString& text) {
    return int(encode(text).size());
}

} // namespace cp932
