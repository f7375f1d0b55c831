#pragma once
// The customer's record for the card: the track-2 write record from the launch values, and
// the customer master row split into the elements the card lines are built from.

#include "content/card_content.h"
#include "content/write_request.h"
#include "platform/platform.h"

#include <QString>

// Fills the write records and CustomerRecord from the track records the front system left
// in the settings row, the member fields shifted as the request's CustomerCodeShift says.
// A failure is shown as a message box; the fields set before it stay.
// False when the records could not be read (a failure, or no settings row).
bool write_date_get(CardContent& c, const WriteRequest& request, Platform& p);

// Sets the write records to the customer code and loads CustomerRecord from the customer
// master. False after the failure was shown as a message box.
bool CustomerMasterGet(CardContent& c, Platform& p, const QString& customerCode);
