#pragma once
// The serial ports of the machine, and the one the local store names for the card
// reader/writer: there, open to this account, and not held by another program.

#include "check/check_result.h"

#include <optional>

namespace check {

CheckResult CheckSerialPorts();

struct PortCheck {
    CheckResult result;
    bool usable = false; // the port can be opened now: the device can be asked
};

// portNumber: com_port of the local store; none when the store could not give it.
PortCheck CheckConfiguredPort(const std::optional<QString>& portNumber);

} // namespace check
