#include "print_text.h"

#include "platform/cp932.h"

#include <QList>
#include <algorithm>

namespace cardsim {

namespace {

const QString Unreadable(QChar::ReplacementCharacter);

// The device's font holds the rows of JIS X 0208; a code outside them prints nothing
// it could name.
bool isJisCode(uchar code) {
    return code >= 0x21 && code <= 0x7E;
}

// JIS X 0208 to Shift-JIS by the standard arithmetic, then through the code page, which
// also turns the unassigned places of a row into U+FFFD.
QString kanji(uchar first, uchar second) {
    if (!isJisCode(first) || !isJisCode(second))
        return Unreadable;
    const bool oddRow = first % 2 == 1;
    QByteArray shiftJis;
    shiftJis.append(char((first + 1) / 2 + (first <= 0x5E ? 0x70 : 0xB0)));
    shiftJis.append(char(second + (oddRow ? (second < 0x60 ? 0x1F : 0x20) : 0x7E)));
    return cp932::decode(shiftJis);
}

// Outside a kanji run each byte is a character of its own: printable ASCII or half-width
// katakana.
QString singleByte(uchar byte) {
    const bool printable = (byte >= 0x20 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xDF);
    return printable ? cp932::decode(QByteArray(1, char(byte))) : Unreadable;
}

// ESC "e" and two digits from 1 to 9.
std::optional<CharacterSize> sizeSequence(QByteArrayView afterEsc) {
    const auto factor = [](char digit) { return digit >= '1' && digit <= '9' ? digit - '0' : 0; };
    if (afterEsc.size() < 3 || afterEsc[0] != 'e')
        return std::nullopt;
    const int height = factor(afterEsc[1]);
    const int width = factor(afterEsc[2]);
    if (width == 0 || height == 0)
        return std::nullopt;
    return CharacterSize{height, width};
}

std::optional<int> number(const QString& digits) {
    const bool allDigits =
        !digits.isEmpty() &&
        std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    bool ok = false;
    const int value = allDigits ? digits.toInt(&ok) : 0;
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

PrintLine splitPrintLine(const QByteArray& commandText) {
    // "PD:" then three numbers, each closed by a slash.
    qsizetype end = commandText.startsWith("PD:") ? 3 : -1;
    for (int slash = 0; slash < 3 && end >= 0; ++slash) {
        end = commandText.indexOf('/', end);
        if (end >= 0)
            ++end;
    }
    if (end < 0)
        return {{}, commandText};
    return {commandText.left(end), commandText.mid(end)};
}

QString DecodedLine::text() const {
    QString whole;
    for (const TextRun& run : runs)
        whole += run.text;
    return whole;
}

std::vector<TextRun> decodeDeviceText(QByteArrayView bytes) {
    std::vector<TextRun> runs;
    CharacterSize size;
    const auto append = [&](const QString& characters) {
        if (runs.empty() || runs.back().size != size)
            runs.push_back({size, {}});
        runs.back().text += characters;
    };

    bool kanjiRun = false;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const uchar byte = uchar(bytes[at]);
        const QByteArrayView rest = bytes.sliced(at + 1);
        if (byte == Esc) {
            if (rest.startsWith('K')) {
                kanjiRun = true;
                at += 2;
            } else if (rest.startsWith('H')) {
                kanjiRun = false;
                at += 2;
            } else if (const auto newSize = sizeSequence(rest)) {
                size = *newSize;
                at += 4;
            } else {
                // A lone ESC: what follows is read as characters.
                append(Unreadable);
                at += 1;
            }
        } else if (kanjiRun && !rest.isEmpty() && rest[0] != Esc) {
            append(kanji(byte, uchar(rest[0])));
            at += 2;
        } else if (kanjiRun) {
            // The odd byte of a run cut short.
            append(Unreadable);
            at += 1;
        } else {
            append(singleByte(byte));
            at += 1;
        }
    }
    return runs;
}

DecodedLine decodePrintLine(const PrintLine& line) {
    DecodedLine decoded;
    // "PD:0/x/y/": the fields after the first slash.
    const QList<QByteArray> fields = line.position.split('/');
    if (fields.size() == 4) {
        decoded.xText = QString::fromLatin1(fields[1]);
        decoded.yText = QString::fromLatin1(fields[2]);
        decoded.x = number(decoded.xText);
        decoded.y = number(decoded.yText);
    }
    decoded.runs = decodeDeviceText(line.deviceText);
    return decoded;
}

} // namespace cardsim
