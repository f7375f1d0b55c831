#include "platform/private_profile.h"

#include "platform/standard_handles.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <climits>
#include <mutex>
#include <optional>

#ifdef Q_OS_WIN
#include <QFileInfo>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace profile;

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

// The bytes of a settings file, or why there are none.
struct FileBytes {
    FileState state;
    QByteArray bytes = {};
    QString reason = {};
};

#ifdef Q_OS_WIN
FileBytes readBytes(const QString& path) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return {FileState::Read, file.readAll()};
    if (!QFileInfo::exists(path))
        return {FileState::Missing};
    return {FileState::Unreadable, {}, file.errorString()};
}
#else
FileBytes readBytes(const QString& path) {
    // Opened without waiting: a pipe in the file's place would otherwise hold the open until
    // something writes to it. It is then refused with every other file that is not a plain one.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR
                   ? FileBytes{FileState::Missing}
                   : FileBytes{FileState::Unreadable, {}, qt_error_string(errno)};
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {FileState::NotRegular, {}, QStringLiteral("not a regular file")};
    }
    QFile file;
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    return {FileState::Read, file.readAll()};
}
#endif

FileLines parse(const QString& text) {
    FileLines file;
    int number = 0;
    for (QStringView rawLine : QStringView(text).split(u'\n')) {
        ++number;
        const ParsedLine line = parseLine(rawLine);
        if (line.kind == ParsedLine::Kind::Section)
            file.sections.push_back(Section{number, line.name});
        else if (line.kind == ParsedLine::Kind::Setting)
            file.lines.push_back(
                Line{number, file.sections.empty() ? 0 : file.sections.back().number,
                     file.sections.empty() ? QString() : file.sections.back().name, line.name,
                     line.hasEquals ? std::optional<QString>(line.value) : std::nullopt});
    }
    return file;
}

// Standard error is told of each unreadable file once, however often the program reads it.
void reportUnreadable(const QString& path, const QString& reason) {
    static std::mutex guard;
    static QSet<QString> reported;
    const std::lock_guard lock(guard);
    if (reported.contains(path))
        return;
    reported.insert(path);
    writeStandardError(QStringLiteral("devodiv: cannot read %1: %2\n")
                           .arg(QDir::toNativeSeparators(path), reason)
                           .toUtf8());
}

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::optional<QString> find(const QString& path, const QString& section, const QString& key) {
    const FileLines file = readLines(path);
    if (file.state == FileState::Unreadable || file.state == FileState::NotRegular)
        reportUnreadable(path, file.reason);
    // Only the first section of the name is read, and in it the first line of the key.
    const auto header = std::find_if(file.sections.begin(), file.sections.end(),
                                     [&](const Section& s) { return sameName(s.name, section); });
    if (header == file.sections.end())
        return std::nullopt;
    for (const Line& line : file.lines)
        if (line.sectionNumber == header->number && line.value && sameName(line.key, key))
            return line.value;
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

FileLines readLines(const QString& path) {
    const FileBytes bytes = readBytes(path);
    if (bytes.state != FileState::Read) {
        FileLines nothing;
        nothing.state = bytes.state;
        nothing.reason = bytes.reason;
        return nothing;
    }
    const SettingsEncoding encoding = encodingOf(bytes.bytes);
    FileLines file = parse(decode(bytes.bytes, encoding));
    file.state = FileState::Read;
    file.encoding = encoding;
    return file;
}

} // namespace profile
