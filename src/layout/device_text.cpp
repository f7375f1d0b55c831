#include "layout/device_text.h"

#include "layout/control_bytes.h"
#include "platform/cp932.h"

namespace {

const QString kKanjiIn = QString(QChar(ctl::ESC)) + u'K';
const QString kKanjiOut = QString(QChar(ctl::ESC)) + u'H';

constexpr int16_t kShiftCodeMode = 1;

// The rows of JIS X 0208 that the device's font covers.
constexpr char16_t kJisFirst = 0x21;
constexpr char16_t kJisLast = 0x7E;

struct JisCode {
    char16_t first;
    char16_t second;
};

// 〓, sent for a character whose code falls outside the device's rows.
constexpr JisCode kGetaMark = {0x22, 0x2E};

bool isLeadByte(uchar b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool isTrailByte(uchar b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

bool isJisByte(QChar c) {
    return c.unicode() >= kJisFirst && c.unicode() <= kJisLast;
}

// The standard Shift-JIS to JIS X 0208 arithmetic, without a limit on the rows: lead
// bytes F0..FC come out above 7E.
JisCode toJis(uchar b1, uchar b2) {
    const int rowBase = b1 <= 0x9F ? 0x81 : 0xC1;
    const int first = 2 * (b1 - rowBase) + 0x21 + (b2 >= 0x9F ? 1 : 0);
    const int second = b2 <= 0x7E ? b2 - 0x1F : b2 <= 0x9E ? b2 - 0x20 : b2 - 0x7E;
    return {char16_t(first), char16_t(second)};
}

QByteArray toShiftJis(char16_t j1, char16_t j2) {
    const bool oddRow = j1 % 2 == 1;
    const int second = !oddRow ? j2 + 0x7E : j2 < 0x60 ? j2 + 0x1F : j2 + 0x20;
    int first = (j1 - 0x21) / 2 + 0x81;
    if (first >= 0xA0)
        first += 0x40;
    const char code[] = {char(first), char(second)};
    return QByteArray(code, sizeof code);
}

} // namespace

QString DeviceTextEncode(const QString& text, int16_t mode) {
    const QByteArray bytes = cp932::encode(text);
    const bool withShiftCodes = mode == kShiftCodeMode;
    QString result;
    bool shifted = false;
    const auto shiftTo = [&](bool kanji) {
        if (withShiftCodes && shifted != kanji)
            result += kanji ? kKanjiIn : kKanjiOut;
        shifted = kanji;
    };
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar b1 = uchar(bytes[i]);
        const bool pair =
            i + 1 < bytes.size() && isLeadByte(b1) && isTrailByte(uchar(bytes[i + 1]));
        if (pair) {
            shiftTo(true);
            JisCode code = toJis(b1, uchar(bytes[i + 1]));
            if (code.first > kJisLast)
                code = kGetaMark;
            result += QChar(code.first);
            result += QChar(code.second);
            i += 2;
        } else {
            // Any single byte, a lone last one included, stands for itself.
            shiftTo(false);
            result += cp932::decode(bytes.sliced(i, 1));
            ++i;
        }
    }
    shiftTo(false);
    return result;
}

QString LabelValuePad(const std::optional<QString>& label, const std::optional<QString>& value,
                      int16_t width) {
    if (!label || !value || value->isEmpty())
        return label.value_or(QString());
    const int used = cp932::byteLength(*label + *value);
    if (used >= width)
        return *label;
    return *label + QString(width - used, u' ') + *value;
}

QString ByteWidthCut(const QString& text, int16_t width) {
    QString result;
    int count = 0;
    for (qsizetype i = 0; i < text.size();) {
        const bool surrogatePair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const QString character = text.mid(i, surrogatePair ? 2 : 1);
        count += cp932::byteLength(character);
        if (count > width)
            break;
        result += character;
        i += character.size();
    }
    return result;
}

// Walks characters, which for the single-byte characters of a track written by this
// program is the same as walking its bytes. A double-byte character, or one the device
// sent as a byte that is no CP932, stays whole instead of being split and paired with its
// neighbour into an unrelated kanji.
QString JisTextDecode(const QString& text) {
    QString result;
    for (qsizetype i = 0; i < text.size();) {
        if (i + 1 < text.size() && isJisByte(text[i]) && isJisByte(text[i + 1])) {
            result += cp932::decode(toShiftJis(text[i].unicode(), text[i + 1].unicode()));
            i += 2;
        } else {
            result += text[i];
            ++i;
        }
    }
    return result;
}
