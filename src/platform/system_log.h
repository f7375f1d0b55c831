#pragma once
// The machine's own log, where an administrator looks first: journald or the syslog daemon
// (through /dev/log) on Linux, the Application event log on Windows, under the name "devodiv".

#include <QString>

// How much a line matters to whoever reads the log.
enum class LogSeverity {
    Info,   // all went as asked
    Notice, // ended short of the work, by someone's choice: a cancel, no job
    Error,  // the work failed
};

// Sends one line to the system log. It never holds the caller up: with no log daemon, or one
// that does not keep up, the line is dropped. The line is taken as it is: a caller that puts
// outside text into it keeps it to one line.
void writeSystemLog(LogSeverity severity, const QString& line);
