/*
 * Builds the link state and routes the serial line's events and the response timer's ticks into
 * it. The constructor installs both callbacks with the raw state pointer, and the destructor
 * removes them so neither runs into freed state. Opening refuses a port already open and shows
 * each failure in a message box. The other methods read or set single fields of the shared state.
 */
#include "device/device_link.h"

#include "device/internal/link_state.h"

namespace {

const QString kOpenBoxTitle = QStringLiteral("通信ポートオープン");
const QString kPortInUseText = QStringLiteral("通信ポートが使用中です。");
const QString kCannotOpenText = QStringLiteral("通信ポートがオープン出来ません。");

} // namespace

DeviceLink::DeviceLink(SerialLink& serial, Timer& responseTimer, EventPump& pump, StatusView& view)
    : d_(std::make_unique<LinkState>(serial, responseTimer, pump, view)) {
    LinkState* const s = d_.get();
    serial.onEvent = [s](SerialEvent event, char byte) {
        if (event == SerialEvent::DeviceGone)
            s->DeviceGone = true;
        s->receiver.OnComm(event, byte);
    };
    // The timer runs out once per arming; the sequencer arms it anew for every wait.
    responseTimer.onTick = [s] {
        // Disabling the timer on its tick keeps TimedOut to one setting per arming.
        s->TimedOut = true;
        s->responseTimer.setEnabled(false);
    };
    responseTimer.setInterval(kResponseTimeoutMs);
    responseTimer.setEnabled(false);
}

DeviceLink::~DeviceLink() {
    d_->serial.onEvent = nullptr;
    d_->responseTimer.onTick = nullptr;
}

PortOpen DeviceLink::CardPortOpen() {
    LinkState& s = *d_;
    if (s.serial.isOpen()) {
        s.view.messageBox(kPortInUseText, kOpenBoxTitle, BoxIcon::Error);
        return PortOpen::AlreadyOpen;
    }
    if (!s.serial.open()) {
        s.view.messageBox(kCannotOpenText, kOpenBoxTitle, BoxIcon::Error, BoxModality::System);
        return PortOpen::Failed;
    }
    s.ReadTrack2.clear();
    // A reopened port starts without the lost-line mark left by the opening before.
    s.DeviceGone = false;
    return PortOpen::Opened;
}

void DeviceLink::CardPortClose() {
    if (d_->serial.isOpen())
        d_->serial.close();
}

void DeviceLink::Abort() {
    d_->AbortFlag = true;
}

CardHold DeviceLink::CardHeld() const {
    return d_->CardHeld;
}

bool DeviceLink::CardInside() const {
    return d_->CardInside;
}

const std::optional<LinkFailure>& DeviceLink::Failure() const {
    return d_->Failure;
}

const QStringList& DeviceLink::DeviceStatuses() const {
    return d_->DeviceStatuses;
}
