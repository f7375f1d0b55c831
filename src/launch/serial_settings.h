#pragma once
// The line settings of the card reader/writer, in one place for the program and for
// devodiv-check, so that the check opens the port exactly as a job does.

#include "platform/locations.h"
#include "platform/serial_link.h"

#include <QString>

// 9600 baud, even parity, 8 data bits, 1 stop bit.
inline const QString kPortSettings = QStringLiteral("9600,E,8,1");
// The serial control's value for RTS/CTS handshaking.
inline const QString kPortOption = QStringLiteral("2");

// The settings of the port `portNumber`, with [Serial] FlowControl of devodiv.ini in the
// program folder overriding the handshaking where it names a valid setting.
SerialSettings ConfiguredSerialSettings(const QString& portNumber, const Locations& locations);
