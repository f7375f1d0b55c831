#pragma once
// Err.log in the program folder: the one report of the failures that the store database
// routines catch. Each entry is one line stamped with the date and time; unless the caller
// asks for silence the same line is also shown in an error box. The caller decides what
// happens after it.

#include "platform/platform.h"

#include <QString>

// Whether the caller wants the line shown in a box as well, or only logged.
enum class LogDisplay { ShowBox, LogOnly };

// The executable name that opens the log lines of the routines.
inline const QString kExecutableName = QStringLiteral("devodiv");

// The routine's line: executable name, "(" + routine + "):", then the description.
QString RoutineFailure(const QString& routine, const QString& description);

// Appends date, time, " - " and the message as one CP932 line ended by CR LF (line breaks
// inside the message become blanks, so one entry cannot pose as another), then shows that
// line in a box titled "ErrLog" with the error icon unless the caller asks for the log only.
// A log that cannot be written (missing folder, no permission, full disk) never hides the
// failure being reported: the box shows the line with the log's failure added beneath it,
// and a line meant for the log only goes to standard error instead. Nothing is thrown: the
// caller goes on as after any logged failure.
void ErrLogWrite(Platform& p, const QString& message, LogDisplay display);
