#pragma once
// The serial line to the card reader/writer. Received bytes are handed over one at a
// time; anything else the line reports (a line error, the device gone) arrives as one
// non-data event with its own code.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The line's event codes, as the serial control numbered them.
enum class SerialEvent {
    DataReceived = 2,  // one byte arrived
    DeviceGone = 1012, // adapter pulled or peer closed; the port is closed
    LineError = 1013,  // any other failure of reading or writing
};

enum class FlowControl { None, Hardware, Software };

struct SerialSettings {
    QString portNumber;   // digits name COM N; a text with "/" is a device path
    QString lineSettings; // "9600,E,8,1"
    QString option;       // "2": RTS/CTS handshaking
    // Overrides the handshaking of `option`, for devices and cables without it.
    std::optional<FlowControl> flowOverride;
};

class SerialLink {
public:
    virtual ~SerialLink() = default;

    // Applied once at start-up; the port stays closed.
    virtual void configure(const SerialSettings& settings) = 0;
    virtual bool isOpen() const = 0;
    // Opens the port exclusively, against programs that lock ports with flock too; false when
    // it cannot be opened (in use, locked, missing, bad name).
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual void write(const QByteArray& bytes) = 0;
    // Discards everything received and not yet handed over.
    virtual void discardInput() = 0;
    // The last event raised; none before the first.
    virtual std::optional<SerialEvent> eventCode() const = 0;
    // The port's system name and why the last open failed, in the system's words.
    virtual QString portName() const = 0;
    virtual QString openFailure() const = 0;
    // The lock file that kept the last open from succeeding and that this account may not
    // remove (another account's); empty when none did.
    virtual QString blockingLockFile() const { return {}; }
    // Why the line last failed (the device gone, a line error), in the system's words.
    virtual QString lineFailure() const = 0;
    // Hands over at once, through onEvent, the bytes that have reached the port and were not
    // handed over yet: after the process was held up (a suspended machine), they may still
    // wait behind the timer that ran out meanwhile.
    virtual void readWaiting() = 0;

    // One call per received byte (DataReceived, with the byte) or per non-data event (byte 0).
    std::function<void(SerialEvent event, char byte)> onEvent;
};

std::unique_ptr<SerialLink> makeQtSerialLink();

// The system name of the port a `PortNumber` names: digits N give COM N (on Windows
// "COMN", elsewhere "/dev/ttyS(N-1)"); a text with "/" is a device path as it stands; any
// other text is kept, and opening it fails.
QString serialPortName(const QString& portNumber);

// A flow control setting of devodiv.ini ("none", "hardware", "software"), if valid.
std::optional<FlowControl> parseFlowControl(const QString& text);
