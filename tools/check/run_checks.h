#pragma once
// Every check in order, each given what the ones before found: the store names the port,
// the port must be free before the device is asked.

#include "check/check_result.h"
#include "platform/platform.h"

#include <functional>

namespace check {

struct RunOptions {
    bool device = true; // false: the device is not asked (--no-device)
};

// Told of each result as its check ends, so that a slow check holds back no line before it.
using OnResult = std::function<void(const CheckResult&)>;

// The results, with every password of devodiv.ini masked in what they say.
CheckResults RunChecks(Platform& p, const RunOptions& options, const OnResult& onResult = {});

} // namespace check
