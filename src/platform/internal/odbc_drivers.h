#pragma once
// The ODBC drivers this machine has registered, as the driver manager lists them: what a
// connection text may name in its DRIVER attribute.

#include <QString>
#include <vector>

struct OdbcDriver {
    QString name;
    // The driver's library as registered (its "Driver" attribute); empty where the
    // registration does not tell it.
    QString library;

    bool operator==(const OdbcDriver&) const = default;
};

namespace odbc {
struct Api;
} // namespace odbc

// In the driver manager's order; empty when the driver manager is missing (null) or cannot
// be reached, as on a machine without drivers.
std::vector<OdbcDriver> installedOdbcDrivers(const odbc::Api* driverManager);
// The same through this platform's driver manager, loaded at the first call.
std::vector<OdbcDriver> installedOdbcDrivers();
