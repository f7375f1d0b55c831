#pragma once
// What the simulated device does, read from a small line-based file (format in README.md):
// the card it starts with, and per command echo how it acknowledges and answers.

#include "card.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace cardsim {

// What the device sends in reply to a good command frame. `Forget` replies NAK and drops
// the frame, as if it had arrived garbled; `Unending` starts an answer frame in place of
// the ACK and never ends it.
enum class Acknowledge { Ack, Nak, Eot, Silent, Forget, Unending };

// How the device answers one command.
struct Behaviour {
    std::optional<QByteArray> status; // none: the status the device itself would give
    int busyAnswers = 0;              // "not finished yet" answers before the final one
    QByteArray busyStatus = "00";
    std::chrono::milliseconds delay{0}; // before every reply to the command
    Acknowledge acknowledge = Acknowledge::Ack;
    bool spoilCheckByte = false; // on every answer frame of the command
    bool answerTwice = false;    // the final answer comes again at the next command's first poll
    QByteArray noise;            // sent ahead of every reply to the command
    bool pullLine = false;       // the device vanishes when the command arrives
};

struct ScenarioError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Scenario {
public:
    // Throws ScenarioError naming the line at fault.
    static Scenario parse(const QString& text);

    CardSetup card;

    // The behaviour for the `occurrence`-th command (from 1) with this two-letter echo.
    Behaviour behaviourFor(const QByteArray& echo, int occurrence) const;

private:
    struct Rule {
        QByteArray echo;
        int occurrence; // 0: every command with the echo
        std::function<void(Behaviour&, int occurrence)> apply;
    };
    std::vector<Rule> rules;
};

} // namespace cardsim
