// The local store as the program finds it: there, a database, the settings row, com_port.

#include "check/local_store.h"
#include "fakes.h"
#include "local_store.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

using check::Outcome;

TEST(LocalStoreCheck, AStoreWithItsPortHoldsAndNamesThePort) {
    const LocalStore store;
    store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES ('/dev/ttyUSB0', 'E')");
    FakePlatform fp;
    Platform p = fp.platform(store.frontRoot());
    const check::LocalStoreCheck c = check::CheckLocalStore(p);
    EXPECT_EQ(c.result.outcome, Outcome::Ok);
    EXPECT_TRUE(c.result.detail.endsWith(QStringLiteral("com_port /dev/ttyUSB0")));
    EXPECT_EQ(c.portNumber, QStringLiteral("/dev/ttyUSB0"));
}

struct BrokenStore {
    const char* name;
    std::function<void(const LocalStore&)> spoil;
    const char* detail; // a part of what is found
};

TEST(LocalStoreCheck, EachWayTheStoreFailsIsNamedAndGivesNoPort) {
    const auto writeFile = [](const LocalStore& s, const QByteArray& bytes) {
        QFile file(s.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    const BrokenStore cases[] = {
        {"missing", [](const LocalStore& s) { QFile::remove(s.path()); }, "no local store at"},
        {"not a database",
         [&](const LocalStore& s) {
             writeFile(s, QByteArray("plain text, no database\n").repeated(50));
         },
         ""},
        {"no settings table", [](const LocalStore& s) { s.exec("DROP TABLE devodiv_kanri_TBL"); },
         "devodiv_kanri_TBL"},
        {"no settings row", [](const LocalStore&) {}, "devodiv_kanri_TBL has no row"},
        {"com_port empty",
         [](const LocalStore& s) {
             s.exec("INSERT INTO devodiv_kanri_TBL (com_port) VALUES ('')");
         },
         "com_port is empty"},
        {"com_port Null",
         [](const LocalStore& s) { s.exec("INSERT INTO devodiv_kanri_TBL (patern) VALUES ('E')"); },
         "com_port is Null"},
    };
    for (const BrokenStore& broken : cases) {
        SCOPED_TRACE(broken.name);
        const LocalStore store;
        broken.spoil(store);
        FakePlatform fp;
        Platform p = fp.platform(store.frontRoot());
        const check::LocalStoreCheck c = check::CheckLocalStore(p);
        EXPECT_EQ(c.result.outcome, Outcome::Failed);
        EXPECT_TRUE(c.result.detail.contains(QString::fromUtf8(broken.detail)))
            << c.result.detail.toStdString();
        EXPECT_FALSE(c.result.fix.isEmpty());
        EXPECT_FALSE(c.portNumber);
    }
}

TEST(LocalStoreCheck, AMissingStoreIsNotCreated) {
    const LocalStore store(false);
    FakePlatform fp;
    Platform p = fp.platform(store.frontRoot());
    EXPECT_EQ(check::CheckLocalStore(p).result.outcome, Outcome::Failed);
    EXPECT_FALSE(QFile::exists(store.path()));
}

} // namespace
