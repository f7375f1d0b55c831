/*
 * Builds the port settings for a job or for the check from the fixed line settings and the
 * FlowControl entry of devodiv.ini.
 */
#include "launch/serial_settings.h"

#include "platform/private_profile.h"

SerialSettings ConfiguredSerialSettings(const QString& portNumber, const Locations& locations) {
    const QString flow =
        profile::readString(locations.program(QStringLiteral("devodiv.ini")),
                            QStringLiteral("Serial"), QStringLiteral("FlowControl"), QString());
    return SerialSettings{portNumber, kPortSettings, kPortOption, parseFlowControl(flow)};
}
