#include "platform/private_profile.h"

#include "platform/cp932.h"

#include <QFile>
#include <algorithm>
#include <climits>
#include <optional>

namespace {

// The callers' buffers hold 255 characters and the terminator.
constexpr qsizetype kMaxValueLength = 255;

QString trimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(begin, end - begin).toString();
}

// Windows drops one pair of matching quotes around the whole value.
QString unquote(const QString& value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.sliced(1, value.size() - 2);
    return value;
}

// What one line of a file is, as the private-profile functions read it.
struct ParsedLine {
    enum class Kind { Ignored, Section, Setting } kind = Kind::Ignored;
    QString name;  // the section, or the key with its blanks trimmed
    QString value; // a setting's value, trimmed, unquoted and cut to length
    bool hasEquals = false;
};

ParsedLine parseLine(QStringView rawLine) {
    const QString line = trimBlanks(rawLine.endsWith(u'\r') ? rawLine.chopped(1) : rawLine);
    if (line.isEmpty() || line.startsWith(u';'))
        return {};
    const qsizetype close = line.lastIndexOf(u']');
    if (line.startsWith(u'[') && close > 0)
        return {ParsedLine::Kind::Section, line.sliced(1, close - 1), {}, false};
    const qsizetype equals = line.indexOf(u'=');
    if (equals < 0)
        return {ParsedLine::Kind::Setting, line, {}, false};
    return {ParsedLine::Kind::Setting, trimBlanks(QStringView(line).first(equals)),
            unquote(trimBlanks(QStringView(line).sliced(equals + 1))).left(kMaxValueLength), true};
}

std::optional<QString> fileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return cp932::decode(file.readAll());
}

std::optional<QString> find(const QString& path, const QString& section, const QString& key) {
    const std::optional<QString> text = fileText(path);
    if (!text)
        return std::nullopt;
    bool inSection = false;
    for (QStringView rawLine : QStringView(*text).split(u'\n')) {
        const ParsedLine line = parseLine(rawLine);
        if (line.kind == ParsedLine::Kind::Section) {
            // Only the first section of the name is read; a later one does not reopen it.
            if (inSection)
                return std::nullopt;
            inSection = line.name.compare(section, Qt::CaseInsensitive) == 0;
        } else if (line.kind == ParsedLine::Kind::Setting && inSection && line.hasEquals &&
                   line.name.compare(key, Qt::CaseInsensitive) == 0) {
            return line.value;
        }
    }
    return std::nullopt;
}

} // namespace

namespace profile {

QString readString(const QString& path, const QString& section, const QString& key,
                   const QString& defaultValue) {
    return find(path, section, key).value_or(defaultValue);
}

int readInt(const QString& path, const QString& section, const QString& key, int defaultValue) {
    const std::optional<QString> value = find(path, section, key);
    if (!value)
        return defaultValue;
    qsizetype i = 0;
    bool negative = false;
    if (i < value->size() && (value->at(i) == u'-' || value->at(i) == u'+'))
        negative = value->at(i++) == u'-';
    qint64 number = 0;
    for (; i < value->size() && value->at(i).isDigit() && value->at(i).unicode() < 0x80; ++i)
        number = std::min<qint64>(number * 10 + value->at(i).digitValue(), qint64(INT_MAX) + 1);
    return int(std::clamp<qint64>(negative ? -number : number, INT_MIN, INT_MAX));
}

std::optional<std::vector<Line>> readLines(const QString& path) {
    const std::optional<QString> text = fileText(path);
    if (!text)
        return std::nullopt;
    std::vector<Line> lines;
    QString section;
    int number = 0;
    for (QStringView rawLine : QStringView(*text).split(u'\n')) {
        ++number;
        const ParsedLine line = parseLine(rawLine);
        if (line.kind == ParsedLine::Kind::Section)
            section = line.name;
        else if (line.kind == ParsedLine::Kind::Setting)
            lines.push_back(
                Line{number, section, line.name,
                     line.hasEquals ? std::optional<QString>(line.value) : std::nullopt});
    }
    return lines;
}

} // namespace profile
