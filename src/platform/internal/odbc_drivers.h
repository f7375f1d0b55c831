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

// In the driver manager's order; empty when the driver manager cannot be reached.
std::vector<OdbcDriver> installedOdbcDrivers();
