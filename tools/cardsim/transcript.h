#pragma once
// The record of a session on the line, one JSON object a line: every message of the host,
// every reply of the device, what happened to the card and to the line. Each object
// carries "ms", the milliseconds since the simulator started, and, where the simulator
// knows it, "unix_us", the same moment on the wall clock in microseconds since the Unix
// epoch, so that a benchmark can set the line against the program's start and end.
//
//   {"dir":"host","kind":"frame","hex":"04 02 43 49 03 09","text":"CI","bcc_ok":true,"ms":5}
//   {"dir":"device","kind":"ack","hex":"06","ms":5}
//   {"event":"printed","lines":[{"position":"PD:0/06/4/","hex":"4E 6F","text":"No","x":6,"y":4,
//     "runs":[{"attribute":"11","text":"No"}]}],"ms":812}

#include "card.h"
#include "frame.h"

#include <QByteArray>
#include <QJsonObject>
#include <optional>

class QIODevice;

namespace cardsim {

// Events of the line itself.
inline constexpr char HostOpened[] = "host opened";
inline constexpr char HostClosed[] = "host closed";
inline constexpr char DevicePulled[] = "device pulled";

// When an entry happened.
struct Stamp {
    Stamp(qint64 ms) : ms(ms) {} // implicit: a bare ms is a stamp
    Stamp(qint64 ms, qint64 unixUs) : ms(ms), unixUs(unixUs) {}
    qint64 ms;
    std::optional<qint64> unixUs;
};

class Transcript {
public:
    // With no output, nothing is recorded.
    explicit Transcript(QIODevice* output = nullptr) : output(output) {}

    void host(Stamp at, const HostMessage& message);
    // `noise`: bytes that stand for interference, not a reply.
    void device(Stamp at, const QByteArray& bytes, bool noise);
    // The start of an answer frame that never ends, and how many bytes of it went out in all
    // when the host closed the line.
    void unending(Stamp at, const QByteArray& start);
    void cutOff(Stamp at, qint64 bytesSent);
    void card(Stamp at, const CardEvent& event);
    void line(Stamp at, const char* event);

private:
    void write(Stamp at, QJsonObject entry);
    QIODevice* output;
};

} // namespace cardsim
