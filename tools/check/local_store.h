#pragma once
// The local store the program shares with the front system: found where the program looks
// for it, a database, the settings table with its one row, a pattern that names a layout,
// and the card reader/writer's port set in it.

#include "check/check_result.h"
#include "platform/platform.h"

#include <optional>

namespace check {

struct LocalStoreCheck {
    CheckResult result;
    // com_port as the program reads it, when it is set.
    std::optional<QString> portNumber;
};

LocalStoreCheck CheckLocalStore(Platform& p);

} // namespace check
