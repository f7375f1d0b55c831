#pragma once
// The files every run appends to in the program folder: Err.log and jobs.jsonl. Checked by
// opening them for appending, which writes nothing; a file not there yet is made and
// removed again, so the check leaves the folder as it found it.

#include "check/check_result.h"
#include "platform/locations.h"

namespace check {

CheckResults CheckLogFiles(const Locations& locations);

} // namespace check
