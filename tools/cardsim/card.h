#pragma once
// The card as the device and the clerk see it: where it is, its three magnetic tracks, and
// its rewritable surface.

#include "print_text.h"

#include <QByteArray>
#include <array>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace cardsim {

// A line as it stands on the card: its position in the device's units (y is where the
// text stands, its baseline) and its characters in runs of one size.
struct SurfaceLine {
    int x = 0;
    int y = 0;
    std::vector<TextRun> runs;
    bool operator==(const SurfaceLine&) const = default;
};

// What a card carries, wherever it is. A blank card has empty tracks and nothing printed.
struct CardContent {
    std::array<QByteArray, 3> tracks; // tracks 1, 2, 3 as the device would read them
    std::vector<SurfaceLine> surface;
    bool operator==(const CardContent&) const = default;
};

enum class CardPlace {
    Inside,  // in the device: only CO brings it out
    Ejected, // pushed out by CO; the clerk hands it in again at the next CI
    Offered, // the clerk holds it at the slot and puts it in after some refused CIs
    Away,    // no card at the counter: every CI is refused
};

struct CardSetup {
    CardPlace place = CardPlace::Offered;
    int refusalsBeforeInsert = 0; // while offered: CIs refused before the clerk puts it in
    CardContent content;
};

// Events on the card, by the device's commands and by the clerk's hands.
struct CardInserted {};
struct TracksWritten {
    std::vector<std::pair<int, QByteArray>> tracks; // track number, bytes now on it
};
struct SurfacePrinted {
    std::vector<PrintLine> lines; // as the host sent them
};
struct CardEjected {};
struct CardOffered {};
struct CardRemoved {};
using CardEvent = std::variant<CardInserted, TracksWritten, SurfacePrinted, CardEjected,
                               CardOffered, CardRemoved>;

class Card {
public:
    explicit Card(CardSetup setup);

    CardPlace place() const { return where; }
    bool inside() const { return where == CardPlace::Inside; }
    // CIs the clerk lets pass before putting an offered card in.
    int refusalsLeft() const { return refusals; }

    // A CI arrives. Whether a card is there to take in: inside already, ejected (handed in
    // again), or offered and the clerk's refusals have run out.
    bool readyForIntake();
    void takeIn() { where = CardPlace::Inside; }
    void eject() { where = CardPlace::Ejected; }

    // The clerk's hands. `offer` puts a card at the slot for the next CI; `takeAway` takes
    // it from the slot. Neither reaches a card inside the device.
    void offer();
    void takeAway() { where = CardPlace::Away; }
    // Another card in the clerk's hand, to be offered.
    void replaceContent(CardContent other) { carried = std::move(other); }

    const CardContent& content() const { return carried; }
    const QByteArray& track(int number) const { return carried.tracks.at(number - 1); }
    // Track data wait in the device until the write command puts them on the card.
    void stageTrack(int number, const QByteArray& data) { staged.at(number - 1) = data; }
    TracksWritten writeStaged();

    void startSurface() { drawing.clear(); }
    void addLine(const PrintLine& line) { drawing.push_back(line); }
    // The lines drawn since the surface was started now stand on the card, those with a
    // position the device can read; returns them as the host sent them.
    std::vector<PrintLine> commitSurface();
    const std::vector<SurfaceLine>& surface() const { return carried.surface; }

private:
    CardPlace where;
    int refusals;
    CardContent carried;
    std::array<std::optional<QByteArray>, 3> staged;
    std::vector<PrintLine> drawing;
};

} // namespace cardsim
