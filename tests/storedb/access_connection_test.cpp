/*
 * Tests how the Access store database's connection text is built and read back. MdbConStrGet
 * chooses the .mdb or .accdb file under the front root and names the JET or ACE provider, with the
 * password read from devodiv.ini. AccessFileOf splits such text back into path, engine and
 * password. AccdbCheck reports whether the .accdb exists, and FileBaseGet strips a path's
 * extension.
 */
#include "storedb/internal/access_connection.h"

#include "platform/database.h"
#include "store_fixture.h"

#include <gtest/gtest.h>

namespace {

const QString kAce = QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;Data Source=");
const QString kJet = QStringLiteral("Provider=Microsoft.JET.OLEDB.4.0;Data Source=");

class AccessConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The password holds a semicolon, the connection text's own separator, so reading it back
        // must take it whole.
        files.writeProgramFile(QStringLiteral("devodiv.ini"),
                               QStringLiteral("[Secrets]\r\nAccessPassword=pw;x\r\n"));
    }
    void touch(const QString& path) const { StoreFixture::writeFile(path, "x"); }
    // The fixed tail of every expected text after the extension; the password is written raw,
    // semicolon included.
    static QString suffix(const QString& extension) {
        return extension +
               QStringLiteral(";Persist Security Info=False;Jet OLEDB:Database Password=pw;x;");
    }

    StoreFixture files;
    FakePlatform fake;
    Platform p = fake.platform(files.frontRoot(), files.programFolder());
};

TEST_F(AccessConnectionTest, TheMdbFileBeforeTheAccdbFile) {
    const QString base = files.front(QStringLiteral("Ondrel"));
    // In these cases an existing .mdb is chosen, and an .accdb beside it only switches the
    // provider to ACE.
    const struct {
        bool mdb;
        bool accdb;
        QString text;
    } cases[] = {
        {true, true, kAce + base + suffix(".mdb")},
        {true, false, kJet + base + suffix(".mdb")},
        {false, true, kAce + base + suffix(".accdb")},
    };
    for (const auto& c : cases) {
        // Both files are cleared first, so each case sees only its own.
        QFile::remove(base + ".mdb");
        QFile::remove(base + ".accdb");
        if (c.mdb)
            touch(base + ".mdb");
        if (c.accdb)
            touch(base + ".accdb");
        EXPECT_EQ(MdbConStrGet(p, {}), c.text) << c.mdb << c.accdb;
        EXPECT_EQ(AccdbCheck(p), c.accdb);
    }
}

TEST_F(AccessConnectionTest, AGivenPathTakesItsMdbTwinWhileTheStandardMarkerChoosesTheEngine) {
    QDir(files.frontRoot()).mkpath(QStringLiteral("other.d"));
    const QString base = files.front(QStringLiteral("other.d/Store"));
    touch(base + ".mdb");
    touch(base + ".accdb");
    // The given .accdb path becomes its .mdb twin; with no Ondrel.accdb in the front root the
    // engine is JET.
    EXPECT_EQ(MdbConStrGet(p, base + ".accdb"), kJet + base + suffix(".mdb"));
    touch(files.front(QStringLiteral("Ondrel.accdb")));
    // Once the standard Ondrel.accdb exists, the same path gets ACE.
    EXPECT_EQ(MdbConStrGet(p, base + ".accdb"), kAce + base + suffix(".mdb"));
}

TEST_F(AccessConnectionTest, NeitherFileIsTheMissingDatabaseFailure) {
    try {
        MdbConStrGet(p, {});
        FAIL() << "no failure for a missing store database";
    } catch (const DbError& e) {
        EXPECT_EQ(e.number, 60001);
        EXPECT_EQ(e.description, QStringLiteral("Accessデータベースが存在しません。"
                                                "アプリケーションを再インストールしてください。"));
        EXPECT_EQ(e.source, QStringLiteral("接続エラー"));
    }
}

TEST_F(AccessConnectionTest, TheConnectionTextNamesTheFileAndPasswordToOpen) {
    touch(files.front(QStringLiteral("Ondrel.mdb")));
    const AccessFile file = AccessFileOf(MdbConStrGet(p, {}));
    EXPECT_EQ(file.path, files.front(QStringLiteral("Ondrel.mdb")));
    // The semicolon inside the password survives the round trip.
    EXPECT_EQ(file.password, QStringLiteral("pw;x"));
}

TEST_F(AccessConnectionTest, TheConnectionTextCarriesTheEngineItsProviderNames) {
    const QString base = files.front(QStringLiteral("Ondrel"));
    const struct {
        bool mdb;
        bool accdb;
        QString path;
        AccessEngine engine;
    } cases[] = {
        {true, false, base + ".mdb", AccessEngine::Jet},
        {true, true, base + ".mdb", AccessEngine::Ace},
        {false, true, base + ".accdb", AccessEngine::Ace},
    };
    for (const auto& c : cases) {
        QFile::remove(base + ".mdb");
        QFile::remove(base + ".accdb");
        if (c.mdb)
            touch(base + ".mdb");
        if (c.accdb)
            touch(base + ".accdb");
        const AccessFile file = AccessFileOf(MdbConStrGet(p, {}));
        EXPECT_EQ(file.path, c.path);
        EXPECT_EQ(file.engine, c.engine) << c.mdb << c.accdb;
        EXPECT_EQ(file.password, QStringLiteral("pw;x"));
    }
}

TEST(FileBaseGet, CutsAtTheLastDotOnly) {
    EXPECT_EQ(FileBaseGet(QStringLiteral("c:/front/Ondrel.mdb")),
              QStringLiteral("c:/front/Ondrel"));
    EXPECT_EQ(FileBaseGet(QStringLiteral("a.b/c.d.accdb")), QStringLiteral("a.b/c.d"));
    // With no dot in the file name, the cut falls at the folder's dot, leaving a.
    EXPECT_EQ(FileBaseGet(QStringLiteral("a.b/c")), QStringLiteral("a"));
    // A path with no dot anywhere is a DbError.
    EXPECT_THROW(FileBaseGet(QStringLiteral("c:/front/Ondrel")), DbError);
}

} // namespace
