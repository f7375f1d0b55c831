#pragma once
// The program folder and the settings files the program reads from it: devodiv.ini,
// clients.ini and Ondrel2.ini. Every key must be one the program knows, in the section it
// reads it from, with a value it can use, and no section or key may stand twice; a fault is
// named with its file and line. Each file's line says the encoding it was read in.

#include "check/check_result.h"
#include "platform/locations.h"

namespace check {

// The program folder: there, a folder, readable by this account.
CheckResult CheckProgramFolder(const Locations& locations);

// One result per settings file, in the order above.
CheckResults CheckSettingsFiles(const Locations& locations);

} // namespace check
