#include "platform/access_driver.h"
#include "platform/internal/odbc_api.h"
#include "platform/internal/odbc_drivers.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

const char kDriverList[] = "[ODBC]\n"
                           "Trace = No\n"
                           "\n"
                           "[Microsoft Access Driver (*.mdb, *.accdb)]\n"
                           "Description = ACE\n"
                           "Driver = libaceodbc.so\n"
                           "\n"
                           "[MDBTools]\n"
                           "Description = MDBTools Driver\n"
                           "Driver = /usr/lib/odbc/libmdbodbc.so\n"
                           "Setup = libmdbodbc.so\n"
                           "FileUsage = 1\n"
                           "\n"
                           "[Without a library]\n"
                           "Description = registered by hand\n";

// The driver manager reads its driver list once per process, at its first call: the list
// is read in a child process that has made no ODBC call before, which exits with 0 when
// the list is the one expected. An empty text leaves the list file out.
void exitWithListOf(const char* driverList, const std::vector<OdbcDriver>& expected) {
    bool matches = false;
    {
        QTemporaryDir folder;
        if (*driverList != '\0') {
            QFile list(folder.filePath(QStringLiteral("odbcinst.ini")));
            if (!list.open(QIODevice::WriteOnly) || list.write(driverList) < 0)
                std::exit(2);
        }
        const QByteArray path = QFile::encodeName(folder.path());
        setenv("ODBCSYSINI", path.constData(), 1);
        setenv("ODBCINSTINI", "odbcinst.ini", 1);
        // The user's own list (~/.odbcinst.ini) stays out.
        setenv("HOME", path.constData(), 1);
        const std::vector<OdbcDriver> listed = installedOdbcDrivers();
        for (const OdbcDriver& driver : listed)
            std::fprintf(stderr, "[%s] %s\n", qPrintable(driver.name), qPrintable(driver.library));
        matches = listed == expected;
    }
    std::exit(matches ? 0 : 1);
}

TEST(OdbcDrivers, TheDriverManagersListWithEachDriversLibrary) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<OdbcDriver> expected = {
        {QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)"),
         QStringLiteral("libaceodbc.so")},
        {QStringLiteral("MDBTools"), QStringLiteral("/usr/lib/odbc/libmdbodbc.so")},
        {QStringLiteral("Without a library"), QString()},
    };
    EXPECT_EXIT(exitWithListOf(kDriverList, expected), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(exitWithListOf("", {}), ::testing::ExitedWithCode(0), "");
}

// Whether the process has the driver manager's library mapped.
bool driverManagerMapped() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) &&
           maps.readAll().contains(odbc::kDriverManagerLibrary.toUtf8());
}

TEST(OdbcDriverManager, IsLoadedOnlyWhenFirstUsed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In a fresh process: this test program may have loaded it in earlier tests.
    EXPECT_EXIT(
        {
            const bool before = driverManagerMapped();
            const bool loaded = odbc::api() != nullptr;
            std::exit(!before && loaded && driverManagerMapped() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(OdbcDriverManager, AMissingOneIsAMachineWithoutDrivers) {
    EXPECT_TRUE(odbc::loadApi(odbc::kDriverManagerLibrary).has_value());
    EXPECT_FALSE(odbc::loadApi(QStringLiteral("libdevodiv-no-driver-manager.so.2")).has_value());

    // Without it no driver is listed, and opening an Access file fails as on a machine
    // without an Access driver, naming the driver to install.
    EXPECT_TRUE(installedOdbcDrivers(nullptr).empty());
    const auto choice =
        chooseAccessDriver(installedOdbcDrivers(nullptr), QStringLiteral("/srv/front/Ondrel.mdb"),
                           AccessFormat::Mdb, AccessEngine::Jet);
    ASSERT_TRUE(std::holds_alternative<NoAccessDriver>(choice));
    EXPECT_TRUE(std::get<NoAccessDriver>(choice).message.contains(QStringLiteral("MDBTools")))
        << std::get<NoAccessDriver>(choice).message.toStdString();
}

} // namespace
