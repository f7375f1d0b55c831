#pragma once
// Reading INI files with the semantics of the Windows private-profile functions: section
// and key names without regard to case, values trimmed and at most 255 characters, the
// default when the file, the section or the key is missing. Files are in CP932.

#include <QString>
#include <optional>
#include <vector>

namespace profile {

QString readString(const QString& path, const QString& section, const QString& key,
                   const QString& defaultValue);

// The leading whole number of the value (0 when there is none); the default when missing.
int readInt(const QString& path, const QString& section, const QString& key, int defaultValue);

// One setting line of a file, for checking the file: where it stands and what it says.
struct Line {
    int number;                   // from 1
    QString section;              // as written; empty before the first section
    QString key;                  // blanks trimmed; the whole line when it has no "="
    std::optional<QString> value; // as readString gives it; none without "="
};

// Every line of the file that is neither blank, a comment nor a section header, in order;
// nothing when the file cannot be read.
std::optional<std::vector<Line>> readLines(const QString& path);

} // namespace profile
