#pragma once
// Card line assembly: fills the 44 print-line slots of the member's card for the layout
// pattern of the settings row, before the write job takes the card in.

#include "content/card_content.h"
#include "content/write_request.h"
#include "platform/platform.h"
#include "storedb/store_session.h"

#include <QString>

// Builds the slots for the member of the job letter (MemberText); patterns M and V open the
// store database for the next reservation. A lookup that fails ends assembly with an "err"
// box; the slots written until then stay, and the job prints what it has.
// False when the card could not be prepared (the settings row, the track records or the
// member could not be read, as its box said): writing it would wipe the member's card or lay
// it out in a pattern the store did not choose.
bool WriteSet(CardContent& card, StoreSession& store, const WriteRequest& request, Platform& p);
