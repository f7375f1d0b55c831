#pragma once
// The text of one device frame for a command mnemonic of a device operation.

#include "process_state.h"
#include "status_view.h"

#include <QString>

// The frame body EOT, STX, command text, ETX for the mnemonic (the check byte is the
// sender's), or the empty text for a mnemonic the device has no command for. Building the
// read, write and eject commands also tells the user on the status line what the device does.
QString CommandText(ProcessState& s, StatusView& view, const QString& mnemonic);
