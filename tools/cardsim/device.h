#pragma once
// The card reader/writer itself: what it replies to each message of the host, and what
// each command does to the card, shaped by the scenario. No I/O and no clock: the caller
// puts the replies on the line after their delay.

#include "card.h"
#include "frame.h"
#include "scenario.h"

#include <QByteArray>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace cardsim {

struct Reply {
    std::chrono::milliseconds delay{0};
    QByteArray noise; // goes out ahead of `bytes`
    QByteArray bytes; // ACK, NAK or EOT, or an answer frame; empty: the device stays silent
    // `bytes` start an answer frame that never ends: its text runs on (unendingText) until
    // the host closes the line, and nothing the device says after it goes out.
    bool unending = false;
    bool pullLine = false;
    std::vector<CardEvent> events; // what the command did to the card
};

class Device {
public:
    explicit Device(Scenario scenario);

    Reply receive(const HostMessage& message);
    // The host let go of the line: an answer it did not fetch is lost.
    void lineClosed() {
        pending.reset();
        answerToRepeat.clear();
        lateCopy.clear();
    }

    const Card& card() const { return theCard; }
    // The clerk's hands reach the card at the slot.
    Card& card() { return theCard; }

private:
    Reply command(const QByteArray& text);
    Reply poll();
    QByteArray carryOut(const QByteArray& echo, const QByteArray& text, const QByteArray& status,
                        std::vector<CardEvent>& events);

    QByteArray intake(const QByteArray& text, std::vector<CardEvent>& events);
    QByteArray stageTrack(const QByteArray& text, std::vector<CardEvent>& events);
    QByteArray writeTracks(const QByteArray& text, std::vector<CardEvent>& events);
    QByteArray readTrack(const QByteArray& text, std::vector<CardEvent>& events);
    QByteArray startSurface(const QByteArray& text, std::vector<CardEvent>& events);
    QByteArray printLine(const QByteArray& text, std::vector<CardEvent>& events);
    QByteArray commitSurface(const QByteArray& text, std::vector<CardEvent>& events);
    QByteArray eject(const QByteArray& text, std::vector<CardEvent>& events);

    struct PendingAnswer {
        QByteArray echo;
        QByteArray commandText; // as received, to know the same frame sent again
        QByteArray finalText;   // "A", echo, status, further bytes
        Behaviour behaviour;
        int busyLeft;
    };

    Scenario scenario;
    Card theCard;
    std::map<QByteArray, int> occurrences; // commands received per echo
    std::optional<PendingAnswer> pending;
    // An answer of a command that answers twice, as it went out: it goes out again at the
    // first poll after the next command (`lateCopy` from that command on).
    QByteArray answerToRepeat;
    QByteArray lateCopy;
};

} // namespace cardsim
