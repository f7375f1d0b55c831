#pragma once
// The text of one device frame for a command mnemonic of a device operation.

#include "layout/card_face.h"
#include "layout/print_layout.h"
#include "platform/status_view.h"

#include <QString>

// The frame body EOT, STX, command text, ETX for the mnemonic (the check byte is the
// sender's), or the empty text for a mnemonic the device has no command for. The write
// commands carry the card's records, the print commands its lines as the job lays them out.
// Building the read, write and eject commands also tells the user on the status line what
// the device does.
QString CommandText(CardFace& card, StatusView& view, const QString& mnemonic, PrintJob job);
