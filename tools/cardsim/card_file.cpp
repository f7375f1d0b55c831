/*
 * Turns a card's content into the JSON card-file text and back, and loads and saves that text on
 * disk. Writing builds the text by hand from small pieces so that each track and each surface line
 * stands on its own line, using compact JSON only to escape single values. A track goes out as
 * text only when CP932 decoding and re-encoding give back the same bytes with no control or
 * replacement character, else as spaced upper-case hex. Reading parses with QJsonDocument, then
 * checks every object for exactly its allowed keys and every value for its type, throwing
 * CardFileError with a path such as "surface[2].runs[0]" to the entry at fault.
 */
#include "card_file.h"

#include "platform/cp932.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <set>

namespace cardsim {

namespace {

// Every reading error goes through here, so callers see only CardFileError; being noreturn, it
// lets the helpers below end in a failure without a return value.
[[noreturn]] void fail(const QString& message) {
    throw CardFileError(message.toStdString());
}

// One JSON value, compact.
QByteArray json(const QJsonValue& value) {
    // QJsonDocument serialises only arrays and objects, so the value is wrapped in a one-element
    // array and the outer brackets are cut off: "[\"ab\"]" becomes "\"ab\"". Compact output has no
    // spaces, so the brackets are the first and last bytes.
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// The track's bytes as text when the text gives them back and a person can read it.
std::optional<QString> readableText(const QByteArray& bytes) {
    const QString text = cp932::decode(bytes);
    // U+FFFD marks bytes the decoder could not map; it and any control character rule out text, so
    // a track holding a CR, say, goes out as hex.
    const bool readable = std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter;
    });
    // The re-encoding check catches bytes that decode to readable characters but encode back
    // differently, so reading the file gives the same bytes back.
    return readable && cp932::encode(text) == bytes ? std::optional(text) : std::nullopt;
}

QByteArray trackEntry(int number, const QByteArray& bytes) {
    const std::optional<QString> text = readableText(bytes);
    // toHex(' ') upper-cased gives the form "3B 39 3F", which trackBytes accepts when reading.
    return "{\"track\": " + QByteArray::number(number) +
           (text ? ", \"text\": " + json(*text)
                 : ", \"hex\": " + json(QString::fromLatin1(bytes.toHex(' ').toUpper()))) +
           "}";
}

// A run's size goes out as its code, the two-digit attribute that size() parses back; the run's
// text is escaped by json().
QByteArray surfaceEntry(const SurfaceLine& line) {
    QJsonArray runs;
    for (const TextRun& run : line.runs)
        runs.append(QJsonObject{{"attribute", run.size.code()}, {"text", run.text}});
    return "{\"x\": " + QByteArray::number(line.x) + ", \"y\": " + QByteArray::number(line.y) +
           ", \"runs\": " + json(runs) + "}";
}

// Entries are joined one to a line, indented eight spaces, and the list closes on a line indented
// four; with no entries the bracket closes right after the indent of the empty first line.
QByteArray listing(const char* name, const QList<QByteArray>& entries) {
    return "    \"" + QByteArray(name) + "\": [\n        " + entries.join(",\n        ") +
           (entries.isEmpty() ? "]" : "\n    ]");
}

// Reading: each entry is checked for exactly its own keys, so that a misspelt key is
// reported rather than silently taken as missing.
void onlyKeys(const QJsonObject& object, const QStringList& keys, const QString& where) {
    for (const QString& key : object.keys())
        if (!keys.contains(key))
            fail(QStringLiteral("%1: unknown key \"%2\"").arg(where, key));
}

QJsonObject objectAt(const QJsonValue& value, const QString& where) {
    if (!value.isObject())
        fail(QStringLiteral("%1 is not an object").arg(where));
    return value.toObject();
}

// A missing key reads as an empty list, so a card with no "surface" has nothing printed; a present
// key of any other type, null included, fails.
QJsonArray arrayAt(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isUndefined())
        return {};
    if (!value.isArray())
        fail(QStringLiteral("\"%1\" is not a list").arg(key));
    return value.toArray();
}

int wholeNumber(const QJsonObject& object, const char* key, const QString& where) {
    const QJsonValue value = object.value(QLatin1String(key));
    // QJsonValue holds every JSON number as a double, so 3 passes isDouble; comparing with
    // int(number) rejects fractions such as 2.5.
    const double number = value.toDouble(-1);
    if (!value.isDouble() || number < 0 || number != int(number))
        fail(QStringLiteral("%1: \"%2\" is not a whole number of 0 or more").arg(where, key));
    return int(number);
}

QString textAt(const QJsonObject& object, const char* key, const QString& where) {
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isString())
        fail(QStringLiteral("%1: \"%2\" is not a text").arg(where, key));
    return value.toString();
}

QByteArray trackBytes(const QJsonObject& entry, const QString& where) {
    const bool hasText = entry.contains("text");
    // Fails both when both keys are given and when neither is.
    if (hasText == entry.contains("hex"))
        fail(QStringLiteral("%1: give the track as \"text\" or as \"hex\"").arg(where));
    if (hasText)
        return cp932::encode(textAt(entry, "text", where));
    // Accepts whole pairs of hex digits with any whitespace around them, so "3B 39 3F", "3b393f"
    // and "" pass while "3B9" fails; fromHex skips the spaces.
    static const QRegularExpression hexBytes(QStringLiteral("^\\s*([0-9A-Fa-f]{2}\\s*)*$"));
    const QString hex = textAt(entry, "hex", where);
    if (!hexBytes.match(hex).hasMatch())
        fail(QStringLiteral("%1: \"%2\" is not a row of hex bytes").arg(where, hex));
    return QByteArray::fromHex(hex.toLatin1());
}

CharacterSize size(const QString& attribute, const QString& where) {
    // Height digit then width digit, each 1 to 9: "22" gives {2, 2}, while "10" or "2" fail.
    static const QRegularExpression digits(QStringLiteral("^[1-9][1-9]$"));
    if (!digits.match(attribute).hasMatch())
        fail(QStringLiteral("%1: attribute \"%2\" is not a height and a width digit from 1 to 9")
                 .arg(where, attribute));
    return {attribute[0].digitValue(), attribute[1].digitValue()};
}

SurfaceLine surfaceLine(const QJsonObject& entry, const QString& where) {
    onlyKeys(entry, {"x", "y", "runs"}, where);
    SurfaceLine line{wholeNumber(entry, "x", where), wholeNumber(entry, "y", where), {}};
    const QJsonArray runs = arrayAt(entry, "runs");
    for (qsizetype index = 0; index < runs.size(); ++index) {
        const QString runWhere = QStringLiteral("%1.runs[%2]").arg(where).arg(index);
        const QJsonObject run = objectAt(runs[index], runWhere);
        onlyKeys(run, {"attribute", "text"}, runWhere);
        line.runs.push_back(
            {size(textAt(run, "attribute", runWhere), runWhere), textAt(run, "text", runWhere)});
    }
    return line;
}

} // namespace

// All three tracks are written, empty ones too, so the file names every track; surface lines keep
// their order.
QByteArray cardFileText(const CardContent& content) {
    QList<QByteArray> tracks;
    for (int number = 1; number <= 3; ++number)
        tracks.append(trackEntry(number, content.tracks[number - 1]));
    QList<QByteArray> surface;
    for (const SurfaceLine& line : content.surface)
        surface.append(surfaceEntry(line));
    return "{\n" + listing("tracks", tracks) + ",\n" + listing("surface", surface) + "\n}\n";
}

CardContent parseCardFile(const QByteArray& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        const qsizetype line = text.left(error.offset).count('\n') + 1;
        fail(QStringLiteral("line %1: %2").arg(line).arg(error.errorString()));
    }
    if (!document.isObject())
        fail(QStringLiteral("the card is not a JSON object"));
    const QJsonObject card = document.object();
    onlyKeys(card, {"tracks", "surface"}, QStringLiteral("the card"));

    CardContent content;
    // Catches a track number given twice; a track not listed stays empty.
    std::set<int> given;
    const QJsonArray tracks = arrayAt(card, "tracks");
    for (qsizetype index = 0; index < tracks.size(); ++index) {
        const QString where = QStringLiteral("tracks[%1]").arg(index);
        const QJsonObject entry = objectAt(tracks[index], where);
        onlyKeys(entry, {"track", "text", "hex"}, where);
        const int number = wholeNumber(entry, "track", where);
        // wholeNumber already excludes negatives; this bound keeps number - 1 inside the three
        // tracks.
        if (number < 1 || number > 3)
            fail(QStringLiteral("%1: there is no track %2").arg(where).arg(number));
        if (!given.insert(number).second)
            fail(QStringLiteral("%1: track %2 is given twice").arg(where).arg(number));
        content.tracks[number - 1] = trackBytes(entry, where);
    }
    const QJsonArray surface = arrayAt(card, "surface");
    for (qsizetype index = 0; index < surface.size(); ++index) {
        const QString where = QStringLiteral("surface[%1]").arg(index);
        content.surface.push_back(surfaceLine(objectAt(surface[index], where), where));
    }
    return content;
}

std::optional<CardContent> loadCardFile(const QString& path) {
    QFile file(path);
    // No file is not an error but a blank card; a file that exists and cannot be opened throws
    // with Qt's error text.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        fail(file.errorString());
    return parseCardFile(file.readAll());
}

bool saveCardFile(const QString& path, const CardContent& content) {
    QSaveFile file(path);
    // Any failing step returns false rather than throwing; commit runs only after open and write
    // succeed, and an uncommitted QSaveFile leaves the old file as it was.
    return file.open(QIODevice::WriteOnly) && file.write(cardFileText(content)) >= 0 &&
           file.commit();
}

} // namespace cardsim
