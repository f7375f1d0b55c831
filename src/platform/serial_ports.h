#pragma once
// The machine's serial ports as whoever installs the card reader/writer needs to see them,
// and why a port would or would not open for the program.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// One serial port the system knows.
struct SerialPortEntry {
    QString systemName;              // "/dev/ttyUSB0", "/dev/ttyS0", "COM3"
    QStringList stableNames;         // the /dev/serial/by-id and by-path links to it (Linux)
    std::optional<quint16> vendorId; // USB vendor and product, where the system knows them
    std::optional<quint16> productId;
    QString description;               // the system's description and manufacturer
    std::optional<int> latencyTimerMs; // a USB serial adapter's latency timer (Linux)
};

std::vector<SerialPortEntry> listSerialPorts();

enum class PortState {
    Free,         // exists, and this account opened it
    Unset,        // no port is set
    Missing,      // no such device, or the name is no device at all ("COM3" on Linux)
    NotPermitted, // exists, but this account may not open it (not in the group dialout)
    Held,         // another program has it open or locked
    Locked,       // a lock file a process left, which this account may not take over
    Failed,       // any other failure to open; the reason says what the system said
};

struct PortHolder {
    qint64 pid = 0;
    QString program; // the process's name where the system tells it, else empty
};

// "process 1234 (minicom)", or without the name where the system does not tell it.
QString holderText(const PortHolder& holder);

struct PortDiagnosis {
    PortState state = PortState::Failed;
    QString systemName;               // the name the program opens for the setting
    QString reason;                   // the system's own words for the failure
    std::optional<PortHolder> holder; // who holds the port, where the system can tell
    // A lock file left by a process that no longer runs, or whose process id another program
    // has taken since: Qt takes it over. Named even when the port is free: another program
    // may still take it for a holder. It is left where it is. When this account may not
    // remove it (another account's file), it keeps the port Locked.
    QString staleLockFile;
};

// What to do about a lock file that keeps the port from opening: its first line names the
// process that left it.
QString lockFileFix(const QString& lockFile);

// Why the port of the `com_port` setting `portNumber` would or would not open for the
// program (the name follows serialPortName() of platform/serial_link.h). Opens the device
// briefly to learn whether this account may have it, and closes it again.
PortDiagnosis diagnosePort(const QString& portNumber);
