#include "card.h"

namespace cardsim {

PrintLine splitPrintLine(const QByteArray& commandText) {
    // "PD:" then three numbers, each closed by a slash.
    qsizetype end = commandText.startsWith("PD:") ? 3 : -1;
    for (int slash = 0; slash < 3 && end >= 0; ++slash) {
        end = commandText.indexOf('/', end);
        if (end >= 0)
            ++end;
    }
    if (end < 0)
        return {{}, commandText};
    return {commandText.left(end), commandText.mid(end)};
}

Card::Card(const CardSetup& setup)
    : slot(setup.inSlot), refusalsLeft(setup.refusalsBeforeInsert), tracks(setup.tracks) {}

bool Card::readyForIntake() {
    if (slot)
        return true;
    if (!refusalsLeft)
        return false;
    if (*refusalsLeft > 0) {
        --*refusalsLeft;
        return false;
    }
    return true;
}

void Card::eject() {
    slot = false;
    refusalsLeft = 0;
}

TracksWritten Card::writeStaged() {
    TracksWritten written;
    for (int index = 0; index < 3; ++index) {
        if (staged[index]) {
            tracks[index] = *staged[index];
            written.tracks.emplace_back(index + 1, tracks[index]);
        }
        staged[index].reset();
    }
    return written;
}

const std::vector<PrintLine>& Card::commitSurface() {
    printed = std::move(drawing);
    drawing.clear();
    return printed;
}

} // namespace cardsim
