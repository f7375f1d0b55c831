/*
 * Keeps one simulated card's place and content. Intake readiness depends on the place, and an
 * offered card refuses a set number of times first. Track writes are staged and then copied into
 * the content by writeStaged. Print lines are collected in drawing until commitSurface rebuilds
 * the surface from them.
 */
#include "card.h"

namespace cardsim {

Card::Card(CardSetup setup)
    : where(setup.place), refusals(setup.refusalsBeforeInsert), carried(std::move(setup.content)) {}

// Offered with refusals 2 gives false, false, then true on the third call; Away is never ready.
bool Card::readyForIntake() {
    switch (where) {
    case CardPlace::Inside:
    case CardPlace::Ejected:
        return true;
    case CardPlace::Offered:
        if (refusals == 0)
            return true;
        --refusals;
        return false;
    case CardPlace::Away:
        break;
    }
    return false;
}

// Resets the refusal count, so a re-offered card is accepted on its first check.
void Card::offer() {
    where = CardPlace::Offered;
    refusals = 0;
}

TracksWritten Card::writeStaged() {
    TracksWritten written;
    // Slots 0 to 2 are reported as tracks 1 to 3; every slot is cleared, whether or not it held a
    // value.
    for (int index = 0; index < 3; ++index) {
        if (staged[index]) {
            carried.tracks[index] = *staged[index];
            written.tracks.emplace_back(index + 1, carried.tracks[index]);
        }
        staged[index].reset();
    }
    return written;
}

std::vector<PrintLine> Card::commitSurface() {
    // Everything drawn is returned, but lines without both x and y are left off the rebuilt
    // surface.
    std::vector<PrintLine> printed = std::exchange(drawing, {});
    carried.surface.clear();
    for (const PrintLine& line : printed)
        if (DecodedLine decoded = decodePrintLine(line); decoded.x && decoded.y)
            carried.surface.push_back({*decoded.x, *decoded.y, std::move(decoded.runs)});
    return printed;
}

} // namespace cardsim
