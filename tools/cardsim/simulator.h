#pragma once
// The simulator's loop: takes the host's bytes off the line, hands whole messages to the
// device, and puts the device's replies on the line when they are due; takes the clerk's
// commands off the console and answers them. It waits in ppoll() for a byte, the host
// opening or closing the line, a command, the next due reply or the stop signal; it never
// spins.

#include "clerk.h"
#include "device.h"
#include "frame.h"
#include "pty_line.h"
#include "transcript.h"

#include <QString>
#include <chrono>
#include <deque>
#include <optional>

namespace cardsim {

struct Options {
    // Bytes take their real time on the wire in both directions: 9600 baud, 11 bits
    // a byte (start, 8 data, even parity, stop).
    bool pace = true;
    // Ends once the host has closed the line this many times.
    std::optional<int> jobs;
    // PNG of the card's surface, drawn anew each time a surface is printed; empty: none.
    QString picture;
    // The card's file, written anew each time its tracks or surface change; empty: none.
    QString cardFile;
};

// Where the clerk's commands come from and their answers go, one a line; -1: no console.
// The end of the commands changes nothing: the device goes on.
struct Console {
    int commands = -1;
    int answers = -1;
};

class Simulator {
public:
    Simulator(PtyLine& line, Device& device, Transcript& transcript, Options options);

    // Runs until `stopDescriptor` turns readable, the device is pulled or the jobs are done.
    void run(int stopDescriptor, Console console = {});

private:
    using Clock = std::chrono::steady_clock;

    struct Outgoing {
        Clock::time_point due;
        QByteArray bytes;
        bool noise = false;
        bool pull = false;
        bool unending = false; // `bytes` start an answer frame whose text runs on for ever
        qint64 sent = 0;
    };

    void receive(const QByteArray& bytes, Clock::time_point now);
    void processArrived(Clock::time_point now, bool evenOnTheWire = false);
    void handle(const HostMessage& message, Clock::time_point now);
    void transmitDue(Clock::time_point now);
    QByteArray nextBytes(const Outgoing& next) const;
    void hostChanged(PtyLine::HostChange change, Clock::time_point now);
    void hostClosed(Clock::time_point now);
    void drawPicture() const;
    void saveCard() const;
    void readCommands(Clock::time_point now);
    void answer(const QString& command, Clock::time_point now);
    Clock::time_point readyAt(const Outgoing& next) const;
    std::optional<Clock::time_point> nextDeadline() const;
    Stamp stampOf(Clock::time_point now) const;

    PtyLine& line;
    Device& device;
    Transcript& transcript;
    const Options options;
    Clerk clerk;
    Console console;
    QByteArray commandsArriving; // the start of a command line whose end is still to come
    const Clock::time_point started = Clock::now();
    const std::chrono::system_clock::time_point startedOnWallClock =
        std::chrono::system_clock::now();

    HostParser parser;
    std::deque<std::pair<Clock::time_point, char>> arriving; // host bytes still on the wire
    Clock::time_point lastArrival = started;
    std::deque<Outgoing> outgoing;
    Clock::time_point lineBusyUntil = started;
    bool lineFull = false; // the host's input queue took no more; wait until it does

    int hostOpenings = 0;
    std::optional<Clock::time_point> closeSettles;
    int closes = 0;
    bool finished = false;
};

} // namespace cardsim
