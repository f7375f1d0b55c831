#pragma once
// Reading INI files with the semantics of the Windows private-profile functions: section
// and key names without regard to case, values trimmed and at most 255 characters, the
// default when the file, the section or the key is missing. Files are in CP932.

#include <QString>

namespace profile {

QString readString(const QString& path, const QString& section, const QString& key,
                   const QString& defaultValue);

// The leading whole number of the value (0 when there is none); the default when missing.
int readInt(const QString& path, const QString& section, const QString& key, int defaultValue);

} // namespace profile
