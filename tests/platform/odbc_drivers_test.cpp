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

} // namespace
