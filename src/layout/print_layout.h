#pragma once
// Where each print line of a card goes and what it shows, by layout pattern.

#include "layout/card_face.h"

#include <QString>

// What the card is printed for: a member's card, or "No Data" on an erased one. Some
// patterns put a line elsewhere, or another slot there, for the erase.
enum class PrintJob { Write, Erase };

// Whether the pattern names a layout: a letter of the system's patterns, A to Z, or no
// pattern at all, which prints in the default layout as C, O, W, X and Y do. Any other text
// would print member lines laid out for no card.
bool IsLayoutPattern(const QString& pattern);

// The line for a print mnemonic ("P0" to "P12") in the card's `LayoutPattern`: EOT, STX,
// the position "PD:0/x/y/", the encoded content (the slots' control bytes as blanks) and
// ETX, or the empty text where the pattern prints nothing. The job takes its own row where
// the pattern has one. In pattern L the member-number test may empty a slot for good.
QString PrintLine(CardFace& card, const QString& mnemonic, PrintJob job);
