#pragma once
// The device link's own state, shared by the files of the link alone: the serial link's
// events, the response timer and the cancel button change it during the sequencer's
// waits, and the wait reads it after every turn of the event loop.

#include "device/device_link.h"
#include "device/internal/receive.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Each wait for the device lasts this long at most.
constexpr int kResponseTimeoutMs = 10000;

// A command whose answer is awaited.
struct SentCommand {
    QString mnemonic;
    QByteArray frame;
};

struct LinkState {
    LinkState(SerialLink& serial, Timer& responseTimer, EventPump& pump, StatusView& view)
        : serial(serial), responseTimer(responseTimer), pump(pump), view(view) {}

    // What the link drives.
    SerialLink& serial;
    Timer& responseTimer;
    EventPump& pump;
    StatusView& view;

    // The bytes last handed to the line.
    QByteArray TxFrame;
    Receiver receiver;
    // The response timer ran out, the cancel button was clicked: each ends the wait.
    bool TimedOut = false;
    bool AbortFlag = false;
    // The line reported the device gone since the port was opened: every wait ends at once.
    bool DeviceGone = false;
    // The last status the device answered: two characters, or one of a pseudo-answer. An
    // operation starts with the status of the one before.
    QString StatusCode;
    CardHold CardHeld = CardHold::Unknown;
    QString ReadTrack1, ReadTrack2, ReadTrack3;
    bool CardInside = false;
    QStringList DeviceStatuses;
    // The command being waited for, while its wait runs: a click that interrupts the wait
    // lets it come to its answer before the card is handed back.
    std::optional<SentCommand> InFlight;
    // The command answered last and its deciding answer: a late copy of that answer looks
    // the same as the answer of the next command with the same echo.
    SentCommand LastCommand;
    QByteArray LastAnswer;
    // The device stopped answering or went away: no operation runs after it.
    std::optional<LinkFailure> Failure;
};
