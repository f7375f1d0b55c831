// INI files as the other programs of the store leave them. The input's first line names the
// section, its second the key; the rest is the file, written afresh for every run.

#include "platform/private_profile.h"
#include "property.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace {

constexpr qsizetype kLongestValue = 255;
// No value read from a file holds a line break.
const QString kMissing = QStringLiteral("\n");

QString NextLine(QByteArray& rest) {
    const qsizetype end = rest.indexOf('\n');
    const QString line = QString::fromUtf8(end < 0 ? rest : rest.first(end));
    rest = end < 0 ? QByteArray() : rest.sliced(end + 1);
    return line;
}

QString IniPath() {
    static const QTemporaryDir folder;
    return folder.filePath(QStringLiteral("fuzz.ini"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray rest(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString section = NextLine(rest);
    const QString key = NextLine(rest);
    QFile file(IniPath());
    Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the INI file can be written");
    file.write(rest);
    file.close();

    const QString value = profile::readString(IniPath(), section, key, kMissing);
    const int number = profile::readInt(IniPath(), section, key, -1);
    if (value == kMissing) {
        Require(number == -1, "a missing key gives the default number");
        return 0;
    }
    Require(value.size() <= kLongestValue, "a value fits the caller's buffer", value);
    Require(!value.contains(u'\n'), "a value ends with its line", value);
    return 0;
}
