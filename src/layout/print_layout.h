#pragma once
// Where each print line of a card goes and what it shows, by layout pattern.

#include "process_state.h"

#include <QString>

// The line for a print mnemonic ("P0" to "P12") in the state's `LayoutPattern`: EOT, STX,
// the position "PD:0/x/y/", the encoded content and ETX, or the empty text where the
// pattern prints nothing. The erase job (`CommandLine` starting with "e") takes its own
// row where the pattern has one. In pattern L the member-number test may empty a slot for
// good.
QString PrintLine(ProcessState& s, const QString& mnemonic);
