#pragma once
// One command of an operation: its frame, the device's responses and the polls that fetch
// them, under the command's response time, up to the answer that decides what comes next.

#include "device/internal/link_state.h"
#include "layout/card_face.h"
#include "layout/print_layout.h"

#include <QString>

// After this status the device takes no more polls: whatever the command, the error rule
// decides (for the erase operation a card taken in with it goes straight to the eject).
inline const QString kStopStatus = QStringLiteral("46");

inline const QString kIntakeCommand = QStringLiteral("CI");
inline const QString kEjectCommand = QStringLiteral("CO");

enum class CommandOutcome {
    Ok,         // done; a read's track is stored
    Restart,    // the device asks for PA and the operation from its first command
    Refused,    // no card to take in, or none to read
    Error,      // an error status
    FailedRead, // a read answered done with a wrong check byte: nothing of it is stored
    Stopped,    // status 46 ended the polling before a deciding answer
    NoAnswer,   // the response time ran out
    DeviceLost, // the line reported the device gone
    Cancelled,  // the cancel button ended a wait
};

// How long the device may take to answer a command.
enum class ResponseTime {
    // 10 seconds from the frame, and again from every sign that the device is at work on it.
    PerCommand,
    // What is left of the time the caller armed, which nothing extends.
    Armed,
};

// Sends the command, its text built from the card for the job, and waits it out.
// CardInside, DeviceStatuses, StatusCode and the read tracks follow the device's answers.
CommandOutcome RunCommand(LinkState& s, CardFace& card, PrintJob job, const QString& mnemonic,
                          ResponseTime time = ResponseTime::PerCommand);

// Waits out the command whose wait a click interrupted, polling on, within what is left of
// its response time: a device at work on a command refuses or ignores any other.
void FinishCommandInFlight(LinkState& s);
