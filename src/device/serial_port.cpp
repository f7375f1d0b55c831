/*
 * Opens the card device's serial port for a job and closes it again; each failed opening shows its
 * own error box and returns a code other than Opened.
 */
#include "serial_port.h"

namespace {

const QString kOpenBoxTitle = QStringLiteral("通信ポートオープン");
const QString kPortInUseText = QStringLiteral("通信ポートが使用中です。");
const QString kCannotOpenText = QStringLiteral("通信ポートがオープン出来ません。");

} // namespace

int16_t CardPortOpen(ProcessState& s, Platform& p) {
    // A port that is already open is reported and left open as it is, never reopened.
    if (p.serial.isOpen()) {
        p.view.messageBox(kPortInUseText, kOpenBoxTitle, BoxIcon::Error);
        return portopen::AlreadyOpen;
    }
    if (!p.serial.open()) {
        p.view.messageBox(kCannotOpenText, kOpenBoxTitle, BoxIcon::Error, BoxModality::System);
        return portopen::Failed;
    }
    s.ReadTrack2.clear();
    return portopen::Opened;
}

void CardPortClose(Platform& p) {
    if (p.serial.isOpen())
        p.serial.close();
}
