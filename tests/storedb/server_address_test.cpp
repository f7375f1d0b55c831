/*
 * Checks how ServerAddressOf splits a store's server address into host, port and instance, and
 * that DriverServerText adds the default port 1433 only to a bare host.
 */
#include "storedb/internal/server_address.h"

#include <gtest/gtest.h>

namespace {

// A port of 0, one above 65535 or an empty port gives no port, and so does a named instance after
// a backslash. Blanks are trimmed from the parsed host and port, but the driver text keeps the
// address exactly as written.
TEST(ServerAddress, TheFormsStoresWrite) {
    const struct {
        QString address;
        QString host;
        std::optional<uint16_t> port;
        QString instance;
        QString driverText;
    } cases[] = {
        {"sv01", "sv01", 1433, "", "sv01,1433"},
        {"10.0.0.5,1500", "10.0.0.5", 1500, "", "10.0.0.5,1500"},
        {" sv01 , 1500 ", "sv01", 1500, "", " sv01 , 1500 "},
        {"SHOP-PC\\SQLEXPRESS", "SHOP-PC", std::nullopt, "SQLEXPRESS", "SHOP-PC\\SQLEXPRESS"},
        {"sv01,0", "sv01", std::nullopt, "", "sv01,0"},
        {"sv01,70000", "sv01", std::nullopt, "", "sv01,70000"},
        {"sv01,", "sv01", std::nullopt, "", "sv01,"},
    };
    for (const auto& c : cases) {
        const ServerAddress parsed = ServerAddressOf(c.address);
        EXPECT_EQ(parsed.host, c.host) << c.address.toStdString();
        EXPECT_EQ(parsed.port, c.port) << c.address.toStdString();
        EXPECT_EQ(parsed.instance, c.instance) << c.address.toStdString();
        EXPECT_EQ(DriverServerText(c.address), c.driverText) << c.address.toStdString();
    }
}

} // namespace
