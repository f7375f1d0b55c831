#pragma once
// Reading INI files with the semantics of the Windows private-profile functions: section
// and key names without regard to case, values trimmed and at most 255 characters, the
// default when the file, the section or the key is missing. Files are read in the encoding
// settings_encoding.h tells from their bytes.
//
// A file that is there but cannot be read (no right to read it; a folder, a pipe or a device
// in its place) reads as missing, as it does on Windows, and is never waited for; the first
// time in a process that a read of readString or readInt meets it, standard error tells its
// path and why.

#include "platform/settings_encoding.h"

#include <QString>
#include <optional>
#include <vector>

namespace profile {

QString readString(const QString& path, const QString& section, const QString& key,
                   const QString& defaultValue);

// The leading whole number of the value (0 when there is none); the default when missing.
int readInt(const QString& path, const QString& section, const QString& key, int defaultValue);

// A section header of a file, for checking the file.
struct Section {
    int number;   // from 1
    QString name; // as written
};

// One setting line of a file, for checking the file: where it stands and what it says.
struct Line {
    int number;                   // from 1
    int sectionNumber;            // the line of its section's header; 0 before the first
    QString section;              // as written; empty before the first section
    QString key;                  // blanks trimmed; the whole line when it has no "="
    std::optional<QString> value; // as readString gives it; none without "="
};

enum class FileState {
    Read,
    Missing,
    Unreadable, // there, but it cannot be opened: mostly no right to read it
    NotRegular, // a folder, a pipe or a device in the file's place
};

// A whole file, for checking it.
struct FileLines {
    FileState state = FileState::Missing;
    QString reason; // why it is unreadable or not regular, in the system's words
    SettingsEncoding encoding = SettingsEncoding::Cp932;
    std::vector<Section> sections; // in order
    std::vector<Line> lines;       // every line that is neither blank, a comment nor a header
};

// Says nothing on standard error: the caller reports what it finds.
FileLines readLines(const QString& path);

} // namespace profile
