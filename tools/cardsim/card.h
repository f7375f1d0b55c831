#pragma once
// The card as the device sees it: where it is, its three magnetic tracks, and its
// rewritable surface.

#include "scenario.h"

#include <QByteArray>
#include <array>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace cardsim {

// One printed line: where it goes ("PD:0/x/y/") and the device text drawn there, as sent
// (single-byte characters, kanji as JIS pairs between ESC K and ESC H, attributes ESC e nn).
struct PrintLine {
    QByteArray position;
    QByteArray deviceText;
    bool operator==(const PrintLine&) const = default;
};

// Splits the text of a print command at the end of its position.
PrintLine splitPrintLine(const QByteArray& commandText);

struct CardInserted {};
struct TracksWritten {
    std::vector<std::pair<int, QByteArray>> tracks; // track number, bytes now on it
};
struct SurfacePrinted {
    std::vector<PrintLine> lines;
};
struct CardEjected {};
using CardEvent = std::variant<CardInserted, TracksWritten, SurfacePrinted, CardEjected>;

class Card {
public:
    explicit Card(const CardSetup& setup);

    bool inSlot() const { return slot; }
    // A CI arrives. Whether a card is there to take in: in the slot already, or handed
    // in by the clerk once the scenario's refusals have run out.
    bool readyForIntake();
    void takeIn() { slot = true; }
    // The card goes back to the clerk, who hands it in again at the next CI.
    void eject();

    const QByteArray& track(int number) const { return tracks.at(number - 1); }
    // Track data wait in the device until the write command puts them on the card.
    void stageTrack(int number, const QByteArray& data) { staged.at(number - 1) = data; }
    TracksWritten writeStaged();

    void startSurface() { drawing.clear(); }
    void addLine(const PrintLine& line) { drawing.push_back(line); }
    // The lines drawn since the surface was started now stand on the card.
    const std::vector<PrintLine>& commitSurface();
    const std::vector<PrintLine>& surface() const { return printed; }

private:
    bool slot;
    std::optional<int> refusalsLeft;
    std::array<QByteArray, 3> tracks;
    std::array<std::optional<QByteArray>, 3> staged;
    std::vector<PrintLine> drawing;
    std::vector<PrintLine> printed;
};

} // namespace cardsim
