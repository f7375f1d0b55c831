#pragma once
// The clerk at the counter, driven by a front-system developer through the simulator's
// standard input: one command a line, one answer line for each.
//
//   insert   a card is offered at the slot: the next CI takes it
//   remove   the card is taken away from the slot (ejected, or offered and not yet taken);
//            a card inside the device cannot be pulled out by hand
//   status   where the card is and what it holds, in short

#include "card.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace cardsim {

// The card `insert` offers once the last one was taken away: the same card again (it is
// kept in a card file), or a blank one from the drawer.
enum class NextCard { SameCard, BlankCard };

struct ClerkAnswer {
    QString line; // without its line break
    std::optional<CardEvent> event;
};

class Clerk {
public:
    Clerk(Card& card, NextCard nextCard) : card(card), nextCard(nextCard) {}

    // None for a blank line, which is no command.
    std::optional<ClerkAnswer> command(QStringView line);

private:
    ClerkAnswer insert();
    ClerkAnswer remove();
    ClerkAnswer status();

    Card& card;
    const NextCard nextCard;
};

} // namespace cardsim
