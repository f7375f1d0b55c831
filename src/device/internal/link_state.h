#pragma once
// The device link's own state, shared by the files of the link alone: the serial link's
// events, the response timer and the cancel button change it during the sequencer's
// waits, and the wait reads it after every turn of the event loop.

#include "device/device_link.h"
#include "device/internal/receive.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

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
    // The last status the device answered: two characters, or one of a pseudo-answer. An
    // operation starts with the status of the one before.
    QString StatusCode;
    CardHold CardHeld = CardHold::Unknown;
    QString ReadTrack1, ReadTrack2, ReadTrack3;
    bool CardInside = false;
    QStringList DeviceStatuses;
};
