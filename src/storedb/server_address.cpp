/*
 * Splits a server address into host, port and instance, and gives the driver form, which adds the
 * standard port only to a bare host.
 */
#include "storedb/internal/server_address.h"

ServerAddress ServerAddressOf(const QString& address) {
    if (const qsizetype slash = address.indexOf(u'\\'); slash >= 0)
        return {address.first(slash).trimmed(), std::nullopt, address.sliced(slash + 1).trimmed()};
    const qsizetype comma = address.indexOf(u',');
    if (comma < 0)
        return {address.trimmed(), kStandardServerPort, {}};
    bool isNumber = false;
    const uint port = address.sliced(comma + 1).trimmed().toUInt(&isNumber);
    // "db, 99999" or "db,x" gives host db with no port, yet DriverServerText passes that address
    // through unchanged because it has a comma.
    const bool valid = isNumber && port >= 1 && port <= 65535;
    return {address.first(comma).trimmed(),
            valid ? std::optional<uint16_t>(static_cast<uint16_t>(port)) : std::nullopt,
            {}};
}

QString DriverServerText(const QString& address) {
    const ServerAddress parsed = ServerAddressOf(address);
    if (!parsed.instance.isEmpty() || address.contains(u','))
        return address;
    return QStringLiteral("%1,%2").arg(parsed.host).arg(kStandardServerPort);
}
