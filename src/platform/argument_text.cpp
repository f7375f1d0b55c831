/*
 * Gives the program's argument text: on Windows the raw command line with its program path and the
 * blanks after it cut off, elsewhere the argv entries after the path, joined by single blanks.
 */
#include "platform/argument_text.h"

#include <QStringList>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
bool endsProgramPath(QChar c) {
    return c.unicode() <= u' ';
}
} // namespace

QString commandLineTail(QStringView commandLine) {
    qsizetype i = 0;
    bool quoted = false;
    // Quotes only toggle whether a blank ends the path, so for `"C:\My App\a.exe"  x "y z"` the
    // scan stops after `a.exe"`, the two blanks are skipped, and the tail is `x "y z"`.
    for (; i < commandLine.size() && (quoted || !endsProgramPath(commandLine[i])); ++i)
        if (commandLine[i] == u'"')
            quoted = !quoted;
    while (i < commandLine.size() && endsProgramPath(commandLine[i]))
        ++i;
    return commandLine.sliced(i).toString();
}

QString processArgumentText([[maybe_unused]] int argc, [[maybe_unused]] char* argv[]) {
#ifdef Q_OS_WIN
    // argv has lost the caller's quotes and runs of blanks, which a customer code may hold.
    return commandLineTail(QString::fromWCharArray(GetCommandLineW()));
#else
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments.join(u' ');
#endif
}
