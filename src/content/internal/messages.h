#pragma once
// The store's messages printed on the card, and the layout the front system hands over
// complete in its job letter (pattern U).

#include "content/card_content.h"
#include "content/write_request.h"
#include "platform/platform.h"

#include <QString>
#include <array>

struct CardMessages {
    std::array<QString, 5> text;
};

// Reads the settings row's messages the layout pattern prints; a message that cannot be read
// is empty, and nothing is shown. False, with all five empty, when there is no settings row.
bool MessegeGet(const QString& layoutPattern, Platform& p, CardMessages& out);

// The part of a message that fits one card line (24 bytes on the card).
QString MessegeCut(const QString& message);

// Lays out the labelled lines from the request's CommandFields (pattern U).
void WriteSet_Patern_U(CardContent& c, const WriteRequest& request, Platform& p);
