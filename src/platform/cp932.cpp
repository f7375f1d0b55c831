#include "platform/cp932.h"

#include "platform/internal/cp932_best_fit.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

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

// The slow path after a decoder reported invalid bytes: each character's bytes (a lead
// byte with its trail byte, else one byte) on their own, so that every invalid byte,
// unassigned pair or lone lead byte shows as U+FFFD instead of vanishing. `decodeOne`
// gives nothing for bytes it cannot decode.
template <typename DecodeOne>
QString decodeEachCharacter(QByteArrayView bytes, DecodeOne decodeOne) {
    QString text;
    for (qsizetype i = 0; i < bytes.size();) {
        const bool pair =
            isLeadByte(uchar(bytes[i])) && i + 1 < bytes.size() && isTrailByte(uchar(bytes[i + 1]));
        const qsizetype width = pair ? 2 : 1;
        text += decodeOne(bytes.sliced(i, width)).value_or(QString(kReplacement));
        i += width;
    }
    return text;
}

// A fresh decoder for each character: its error flag never resets.
std::optional<QString> icuDecodeOne(QByteArrayView icuBytes) {
    QStringDecoder decoder(kCodecName, QStringConverter::Flag::Stateless);
    QString one = decoder.decode(icuBytes);
    if (decoder.hasError() || one.isEmpty())
        return std::nullopt;
    return one;
}

#ifdef Q_OS_WIN
// Qt's official Windows builds come without ICU; Windows' own code page 932 table is the
// one the device's texts were made with.
constexpr UINT kCodePage = 932;

bool icuMissing() {
    static const bool missing = !QStringEncoder(kCodecName).isValid();
    return missing;
}

// Windows' table gives five single bytes that Windows-31J leaves undefined a character of
// their own (80 is U+0080, A0 and FD..FF are U+F8F0..U+F8F3), and the conversions of Windows
// and Wine disagree on them and on characters beyond the BMP. Both ways they are refused
// here, so that a text converts alike on every system.
struct UndefinedSingleByte {
    uchar byte;
    char16_t character;
};
constexpr std::array<UndefinedSingleByte, 5> kUndefinedSingleBytes = {
    {{0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}}};

bool isUndefinedSingleByte(uchar b) {
    return std::any_of(kUndefinedSingleBytes.begin(), kUndefinedSingleBytes.end(),
                       [b](const UndefinedSingleByte& u) { return u.byte == b; });
}

bool hasNoCode(QChar c) {
    return std::any_of(kUndefinedSingleBytes.begin(), kUndefinedSingleBytes.end(),
                       [c](const UndefinedSingleByte& u) { return u.character == c.unicode(); });
}

// Windows' own best fit is refused: the codec has applied the same table on both paths
// already, so a character outside it becomes "?" here as with ICU.
QByteArray windowsEncodeRun(QStringView text) {
    if (text.isEmpty())
        return {};
    const auto wide = reinterpret_cast<LPCWCH>(text.utf16());
    const int size = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, int(text.size()),
                                         nullptr, 0, "?", nullptr);
    QByteArray bytes(size, Qt::Uninitialized);
    WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, int(text.size()), bytes.data(), size,
                        "?", nullptr);
    return bytes;
}

// A character beyond the BMP (a surrogate pair) is one "?", as with ICU.
QByteArray windowsEncode(QStringView text) {
    QByteArray bytes;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        if (!pair && !hasNoCode(text[i]))
            continue;
        bytes += windowsEncodeRun(text.sliced(runStart, i - runStart));
        bytes += '?';
        i += pair ? 1 : 0;
        runStart = i + 1;
    }
    bytes += windowsEncodeRun(text.sliced(runStart));
    return bytes;
}

// Nothing when the bytes are not valid CP932 as a whole.
std::optional<QString> windowsDecodeStrict(QByteArrayView bytes) {
    const int size = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(),
                                         int(bytes.size()), nullptr, 0);
    if (size == 0)
        return std::nullopt;
    QString text(size, Qt::Uninitialized);
    MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()),
                        reinterpret_cast<LPWSTR>(text.data()), size);
    return text;
}

std::optional<QString> windowsDecodeOne(QByteArrayView bytes) {
    if (bytes.size() == 1 && isUndefinedSingleByte(uchar(bytes[0])))
        return std::nullopt;
    return windowsDecodeStrict(bytes);
}

// An undefined single byte (never the trail byte of a pair) sends the text down the slow path.
bool hasUndefinedSingleByte(QByteArrayView bytes) {
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes[i]);
        if (isLeadByte(b) && i + 1 < bytes.size() && isTrailByte(uchar(bytes[i + 1])))
            ++i;
        else if (isUndefinedSingleByte(b))
            return true;
    }
    return false;
}

QString windowsDecode(const QByteArray& bytes) {
    if (bytes.isEmpty())
        return {};
    if (!hasUndefinedSingleByte(bytes))
        if (std::optional<QString> whole = windowsDecodeStrict(bytes))
            return *whole;
    return decodeEachCharacter(bytes, windowsDecodeOne);
}
#endif

QByteArray icuEncode(QStringView text) {
    QStringEncoder encoder(kCodecName);
    QByteArray bytes = encoder.encode(text);
    // ICU drops an unpaired surrogate without reporting it.
    if (encoder.hasError() || !text.isValidUtf16())
        bytes = encodeEachCharacter(text);
    return icuToWindows(std::move(bytes));
}

// The platform's conversion, for a text without best-fit characters.
QByteArray platformEncode(QStringView text) {
    if (text.isEmpty())
        return {};
#ifdef Q_OS_WIN
    if (icuMissing())
        return windowsEncode(text);
#endif
    return icuEncode(text);
}

} // namespace

namespace cp932 {

// The best-fit characters take their codes from the best-fit table; the runs between them
// go to the platform's conversion. A best-fit character is never half of a surrogate pair.
QByteArray encode(const QString& text) {
    QByteArray bytes;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const std::optional<QByteArray> code = bestFitCode(text[i])) {
            bytes += platformEncode(QStringView(text).sliced(runStart, i - runStart));
            bytes += *code;
            runStart = i + 1;
        }
    }
    bytes += platformEncode(QStringView(text).sliced(runStart));
    return bytes;
}

QString decode(const QByteArray& bytes) {
#ifdef Q_OS_WIN
    if (icuMissing())
        return windowsDecode(bytes);
#endif
    const QByteArray icuBytes = windowsToIcu(bytes);
    QStringDecoder decoder(kCodecName, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(icuBytes);
    return decoder.hasError() ? decodeEachCharacter(icuBytes, icuDecodeOne) : text;
}

int byteLength(const QString& text) {
    return int(encode(text).size());
}

} // namespace cp932
