#pragma once
// A SQL Server's address as stores write it: "host" (the standard port 1433), "host,port",
// or "host\instance", a named instance (what small editions install), whose port only the
// server's instance lookup on UDP 1434 knows.

#include <QString>
#include <cstdint>
#include <optional>

inline constexpr uint16_t kStandardServerPort = 1433;

struct ServerAddress {
    QString host;
    // The TCP port, when the address fixes one: given, or the standard port of a bare host.
    std::optional<uint16_t> port;
    QString instance;
};

// Blanks around the parts are dropped; a port that is no number from 1 to 65535 fixes none.
ServerAddress ServerAddressOf(const QString& address);

// The address as SQL Server drivers take it: a bare host gets the standard port written
// out ("host,1433"), since FreeTDS reaches no port at all without one; the other forms stay.
QString DriverServerText(const QString& address);
