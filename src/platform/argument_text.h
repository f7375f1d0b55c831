#pragma once
// The argument text the front system starts the program with: everything after the
// program's own path. It is taken before Qt sees the arguments, since Qt would strip some.

#include <QString>
#include <QStringView>

// The process's argument text. On Windows the raw tail of the command line, blanks and
// quotes as the caller wrote them; elsewhere the arguments joined by single blanks.
QString processArgumentText(int argc, char* argv[]);

// What follows the program path in a Windows command line, found as the C runtime finds
// it: the path runs to the first blank or control character outside double quotes, and
// the blanks after it are not part of the tail.
QString commandLineTail(QStringView commandLine);
