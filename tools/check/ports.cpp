/*
 * Lists the machine's serial ports, a check that never fails, and checks the one port com_port
 * names. CheckConfiguredPort maps diagnosePort's state to a result. usable is true only for a Free
 * port, and the device check is run only when usable is true. A stale lock file is put both in the
 * detail and in the extras.
 */
#include "check/ports.h"

#include "platform/serial_ports.h"

#include <QJsonArray>
#include <QStringList>

namespace check {
namespace {

const QString kPortName = QStringLiteral("port");

// Pads to four lowercase hex digits: 0x403 gives "0403".
QString hex4(quint16 id) {
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

// The ids and the latency are added only when the port reports them. stable_names is always
// present, as an empty array if there are none.
QJsonObject jsonOf(const SerialPortEntry& port) {
    QJsonObject entry{
        {QStringLiteral("system_name"), port.systemName},
        {QStringLiteral("stable_names"), QJsonArray::fromStringList(port.stableNames)},
        {QStringLiteral("description"), port.description}};
    if (port.vendorId)
        entry.insert(QStringLiteral("vendor_id"), hex4(*port.vendorId));
    if (port.productId)
        entry.insert(QStringLiteral("product_id"), hex4(*port.productId));
    if (port.latencyTimerMs)
        entry.insert(QStringLiteral("latency_timer_ms"), *port.latencyTimerMs);
    return entry;
}

// "/dev/ttyUSB0 (/dev/serial/by-id/usb-FTDI_..., USB 0403:6001, latency timer 16 ms)"
QString textOf(const SerialPortEntry& port) {
    QStringList known = port.stableNames;
    // The USB id is shown only when both halves are known. With nothing known the text is just the
    // system name.
    if (port.vendorId && port.productId)
        known << QStringLiteral("USB %1:%2").arg(hex4(*port.vendorId), hex4(*port.productId));
    if (port.latencyTimerMs)
        known << QStringLiteral("latency timer %1 ms").arg(*port.latencyTimerMs);
    return known.isEmpty()
               ? port.systemName
               : port.systemName + QStringLiteral(" (") + known.join(QStringLiteral(", ")) + u')';
}

struct StateWords {
    PortState state;
    const char* detail; // %1: the port's system name, %2: the system's reason
    const char* fix;
};

// Wording for the states that fail without any special handling. Free, Held and Locked are handled
// before this table is looked at.
constexpr StateWords kFailedStates[] = {
    {PortState::Unset, "no port is set", "set com_port of devodiv_kanri_TBL in the local store"},
    {PortState::Missing, "%1 is not on this machine (%2)",
     "plug the card reader/writer in, or set com_port to one of the ports listed"},
    {PortState::NotPermitted, "this account may not open %1 (%2)",
     "add the account that runs devodiv to the port's group, on Linux dialout (sudo usermod "
     "-aG dialout ACCOUNT), and log in again: a new group counts from the next login"},
    {PortState::Failed, "%1 cannot be opened: %2", "check the port and its driver"},
};

// Names the holder when the diagnosis found one. Otherwise it quotes the system's reason. The
// stale-lock note follows either one.
CheckResult heldBy(const PortDiagnosis& d, const QString& stale, const QJsonObject& extras) {
    const QString holder =
        d.holder ? holderText(*d.holder) : QStringLiteral("another program (%1)").arg(d.reason);
    return CheckResult::failed(
        kPortName, QStringLiteral("%1 is held by %2%3").arg(d.systemName, holder, stale),
        QStringLiteral("close that program"), extras);
}

} // namespace

CheckResult CheckSerialPorts() {
    const std::vector<SerialPortEntry> ports = listSerialPorts();
    QStringList texts;
    QJsonArray list;
    for (const SerialPortEntry& port : ports) {
        texts << textOf(port);
        list.append(jsonOf(port));
    }
    const QJsonObject extras{{QStringLiteral("ports"), list}};
    // Only the port the store names has to be there; the list helps to find it.
    if (ports.empty())
        return CheckResult::ok(QStringLiteral("ports"), QStringLiteral("no serial ports found"),
                               extras);
    return CheckResult::ok(
        QStringLiteral("ports"),
        QStringLiteral("%1 found: %2").arg(ports.size()).arg(texts.join(QStringLiteral("; "))),
        extras);
}

// When there is no port this check is skipped rather than failed, since the store check has
// already failed for it.
PortCheck CheckConfiguredPort(const std::optional<QString>& portNumber) {
    if (!portNumber)
        return {CheckResult::skipped(kPortName, QStringLiteral("the local store names no port")),
                false};
    const PortDiagnosis d = diagnosePort(*portNumber);
    QJsonObject extras{{QStringLiteral("com_port"), *portNumber},
                       {QStringLiteral("system_name"), d.systemName}};
    if (d.holder)
        extras.insert(QStringLiteral("holder"),
                      QJsonObject{{QStringLiteral("pid"), d.holder->pid},
                                  {QStringLiteral("program"), d.holder->program}});
    if (!d.staleLockFile.isEmpty())
        extras.insert(QStringLiteral("stale_lock_file"), d.staleLockFile);

    // Qt takes a lock file over from a process that no longer runs (its process id may run
    // another program by now), so devodiv opens the port all the same; other programs may
    // still take it for a holder.
    const QString stale = d.staleLockFile.isEmpty()
                              ? QString()
                              : QStringLiteral("; the lock file %1 is left by a process that "
                                               "no longer runs")
                                    .arg(d.staleLockFile);
    // When diagnosePort resolves com_port to a different system name, both names are shown.
    if (d.state == PortState::Free) {
        const QString setting = d.systemName == *portNumber
                                    ? QString()
                                    : QStringLiteral(" (com_port %1)").arg(*portNumber);
        return {CheckResult::ok(
                    kPortName,
                    QStringLiteral("%1%2 can be opened%3").arg(d.systemName, setting, stale),
                    extras),
                true};
    }
    if (d.state == PortState::Held)
        return {heldBy(d, stale, extras), false};
    // A stale lock file this account may not remove (another account's): Qt refuses the
    // port while it is there.
    if (d.state == PortState::Locked)
        return {
            // The fix comes from lockFileFix, given the path of the lock file.
            CheckResult::failed(kPortName,
                                QStringLiteral("%1 is locked by %2: the process that left it no "
                                               "longer holds the port, but this account may "
                                               "not remove the file")
                                    .arg(d.systemName, d.staleLockFile),
                                lockFileFix(d.staleLockFile), extras),
            false};
    // A state that is in neither the table nor the branches above falls through to the generic
    // failure after this loop.
    for (const StateWords& words : kFailedStates)
        if (words.state == d.state)
            return {CheckResult::failed(kPortName,
                                        QString::fromUtf8(words.detail).arg(d.systemName, d.reason),
                                        QString::fromUtf8(words.fix), extras),
                    false};
    return {CheckResult::failed(kPortName, d.reason, QStringLiteral("check the port"), extras),
            false};
}

} // namespace check
