#pragma once
// The link to the card reader/writer: the one owner of the port's opening, the frames, the
// receiver, the response timer's and the cancel button's flags and what the device said
// last. It takes the serial link's events and the response timer's ticks from the moment
// it is made until it is gone.

#include "layout/card_face.h"
#include "platform/event_pump.h"
#include "platform/serial_link.h"
#include "platform/status_view.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

// Every result but Opened has been shown to the user in a message box.
enum class PortOpen : int16_t { Opened = 0, AlreadyOpen = 1, Failed = 9 };

// Whether the device keeps the card for the caller: a read ran to its end with track-2
// data, so the card is still in the slot. Unknown until the first operation ends.
enum class CardHold { Unknown, No, Yes };

// How an operation ended.
enum class OperationEnd {
    Completed,  // the last command was answered done
    Stopped,    // an error status, a refusal or a failed read stopped it, or sent it on to
                // the eject (the error rule)
    NoAnswer,   // the device did not answer within the response time
    DeviceLost, // the line reported the device gone (an adapter pulled)
    Cancelled,  // the cancel button ended the wait
};

// Why the link runs no more operations: the device did not answer or went away.
struct LinkFailure {
    OperationEnd end; // NoAnswer or DeviceLost
    QString reason;   // what was not answered, or the system's words for the lost line
};

// The tracks read from a card, as the last read left them.
struct CardTracks {
    QString ReadTrack1, ReadTrack2, ReadTrack3;
};

struct OperationResult {
    OperationEnd end;
    QString status; // StatusCode when the operation ended
    CardHold cardHeld;
    CardTracks tracks;
};

struct LinkState;

class DeviceLink {
public:
    // Takes over the serial link's events and the response timer (10 s, off until a wait).
    DeviceLink(SerialLink& serial, Timer& responseTimer, EventPump& pump, StatusView& view);
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Opens the port with the settings applied at start-up. A fresh opening forgets the
    // track 2 read before, so that only a read during this opening can hold the card.
    PortOpen CardPortOpen();
    void CardPortClose();

    // Runs the operation's commands one after another on the open port, polling, repeating
    // and restarting as the device's answers ask, and says how it ended. The card face gives
    // the print lines and the write records; the erase operation prints its own rows. Once
    // the device has not answered or has gone, no operation runs: each ends as that one did.
    //  0 eject, 1 take the card in, 2 4 5 6 print and eject, 3 write the tracks sent before,
    //  9 erase, 12 read tracks 2 1 3, 21 22 23 send the write record of track 1 2 3.
    OperationResult DeviceSequence(int16_t code, CardFace& card);

    // The cancel button: the operation waiting for the device stops at once.
    void Abort();

    // Hands back a card taken in, quietly, before the run ends: the command the device is at
    // work on is let come to its answer (within its response time), then the eject goes out
    // whatever the device says to its mode setting, all of it within one response time
    // however long the device answers "not yet". The port is opened again if the line was
    // lost. True when no card is left inside as far as the device said.
    bool HandBack(CardFace& card);

    // Set once the device did not answer or went away.
    const std::optional<LinkFailure>& Failure() const;

    CardHold CardHeld() const;
    // A card is in the device: taken in by an intake answered done, until an eject is
    // answered done. Cancelling hands such a card back before the process ends.
    bool CardInside() const;
    // Every status the device answered other than success, in order (a run of one status
    // repeated, as while the device refuses an intake that has no card yet, counts once).
    const QStringList& DeviceStatuses() const;

private:
    std::unique_ptr<LinkState> d_;
};
