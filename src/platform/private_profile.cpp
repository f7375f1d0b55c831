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

std::optional<QString> find(const QString& path, const QString& section, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString text = cp932::decode(file.readAll());
    bool inSection = false;
    for (QStringView rawLine : QStringView(text).split(u'\n')) {
        const QString line = trimBlanks(rawLine.endsWith(u'\r') ? rawLine.chopped(1) : rawLine);
        if (line.startsWith(u';'))
            continue;
        const qsizetype close = line.lastIndexOf(u']');
        if (line.startsWith(u'[') && close > 0) {
            // Only the first section of the name is read; a later one does not reopen it.
            if (inSection)
                return std::nullopt;
            inSection = line.sliced(1, close - 1).compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inSection || equals < 0)
            continue;
        if (trimBlanks(QStringView(line).first(equals)).compare(key, Qt::CaseInsensitive) == 0)
            return unquote(trimBlanks(QStringView(line).sliced(equals + 1))).left(kMaxValueLength);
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

} // namespace profile
