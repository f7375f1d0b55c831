/*
 * Tests reading logins, the ODBC connection text and the query timeout from devodiv.ini in the
 * program folder, which each test rewrites through settings(). Section and key names match in any
 * case, values are trimmed and may be quoted, and a missing section or key reads as empty text.
 * The connection text comes from a template with braced placeholders for address, catalog, user
 * and password. The standard FreeTDS text is used when the template is absent or empty.
 */
#include "storedb/secrets.h"

#include "store_fixture.h"

#include <gtest/gtest.h>

namespace {

class SecretsTest : public ::testing::Test {
protected:
    void settings(const QString& text) const {
        files.writeProgramFile(QStringLiteral("devodiv.ini"), text);
    }

    StoreFixture files;
    FakePlatform fake;
    Platform p = fake.platform(files.frontRoot(), files.programFolder());
};

// The quotes keep the semicolon inside the password value, and the blanks around the other
// password are dropped.
TEST_F(SecretsTest, LoginsComeFromTheSettingsFile) {
    settings("[SECRETS]\r\n"
             "accesspassword = k2\r\n"
             "STORESERVERUSER=sa\r\nStoreServerPassword=  7315  \r\n"
             "WebAuthUser=auth\r\nWebAuthPassword=\"a;b\"\r\n"
             "WebStoreUser=shop\r\n");
    EXPECT_EQ(AccessPassword(p), "k2");
    EXPECT_EQ(StoreServerLogin(p).user, "sa");
    EXPECT_EQ(StoreServerLogin(p).password, "7315");
    EXPECT_EQ(WebAuthLogin(p).password, "a;b");
    EXPECT_EQ(WebStoreLogin(p).user, "shop");
    EXPECT_EQ(WebStoreLogin(p).password, "") << "missing key";

    settings("[Serial]\r\nFlowControl=\r\n");
    EXPECT_EQ(AccessPassword(p), "") << "missing section";
}

TEST_F(SecretsTest, TheShippedSettingsHoldEveryLogin) {
    // The devodiv.ini kept beside the sources is copied in. If it cannot be opened, an empty file
    // is written and every check below fails.
    StoreFixture::writeFile(files.program("devodiv.ini"), [] {
        QFile shipped(QStringLiteral(DEVODIV_SOURCE_DIR "/devodiv.ini"));
        return shipped.open(QIODevice::ReadOnly) ? shipped.readAll() : QByteArray();
    }());
    for (const Login& login : {StoreServerLogin(p), WebAuthLogin(p), WebStoreLogin(p)}) {
        EXPECT_FALSE(login.user.isEmpty());
        EXPECT_FALSE(login.password.isEmpty());
    }
    EXPECT_FALSE(AccessPassword(p).isEmpty());
    EXPECT_TRUE(SqlServerOdbcText(p, "sv", "db", {}).startsWith("DRIVER=FreeTDS;Server=sv,1433;"));
}

// The standard text adds ",1433" only to a bare address; an address with a port or instance is
// passed through unchanged.
TEST_F(SecretsTest, TheOdbcTextFillsTheTemplate) {
    const Login login{QStringLiteral("sa"), QStringLiteral("7315")};
    EXPECT_EQ(SqlServerOdbcText(p, "10.0.0.5", "ondrelSQL", login),
              "DRIVER=FreeTDS;Server=10.0.0.5,1433;Database=ondrelSQL;UID=sa;PWD=7315;"
              "TDS_Version=7.3;ClientCharset=UTF-8")
        << "no settings file: the standard template";
    // The driver reads a port or a named instance from the address; no Port= overrides it.
    for (const QString& address :
         {QStringLiteral("10.0.0.5,1500"), QStringLiteral("SHOP-PC\\SQLEXPRESS")})
        EXPECT_TRUE(
            SqlServerOdbcText(p, address, "ondrelSQL", login)
                .startsWith(QStringLiteral("DRIVER=FreeTDS;Server=%1;Database=").arg(address)));

    settings("[DATABASE]\r\nsqlserverodbc = DRIVER=SQLite3;Database=/x/{address}-{catalog}.sqlite;"
             "UID={user};PWD={password}\r\n");
    // A plain value goes in as it is. A value with a semicolon, a brace or a blank is wrapped in
    // braces with each closing brace doubled. Because of this, "sv;DRIVER=Other" cannot start a
    // new key, and "{catalog}" cannot be replaced a second time.
    const struct {
        QString address;
        QString catalog;
        QString text;
    } cases[] = {
        {"sv", "db", "DRIVER=SQLite3;Database=/x/sv-db.sqlite;UID=sa;PWD=7315"},
        {"sv;DRIVER=Other", "db",
         "DRIVER=SQLite3;Database=/x/{sv;DRIVER=Other}-db.sqlite;UID=sa;PWD=7315"},
        {"a}b{", " db", "DRIVER=SQLite3;Database=/x/{a}}b{}-{ db}.sqlite;UID=sa;PWD=7315"},
        {"{catalog}", "{password}",
         "DRIVER=SQLite3;Database=/x/{{catalog}}}-{{password}}}.sqlite;UID=sa;PWD=7315"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SqlServerOdbcText(p, c.address, c.catalog, login), c.text);

    settings("[Database]\r\nSqlServerOdbc=\r\n");
    EXPECT_TRUE(
        SqlServerOdbcText(p, "sv", "db", login).startsWith("DRIVER=FreeTDS;Server=sv,1433;"))
        << "an empty template is the standard one";
}

// Whole seconds from 1 to 600 are taken, and 600 equals kLongestQueryTimeout. Empty, zero,
// negative, 601 and non-numeric values all give kQueryTimeout rather than being clamped.
TEST_F(SecretsTest, TheQueryTimeoutIsAlwaysABound) {
    const struct {
        const char* value;
        std::chrono::seconds timeout;
    } cases[] = {{"", kQueryTimeout},
                 {"30", std::chrono::seconds(30)},
                 {"1", std::chrono::seconds(1)},
                 {"600", kLongestQueryTimeout},
                 {"0", kQueryTimeout},
                 {"-5", kQueryTimeout},
                 {"601", kQueryTimeout},
                 {"abc", kQueryTimeout}};
    for (const auto& c : cases) {
        settings(QStringLiteral("[Database]\r\nQueryTimeout=%1\r\n").arg(c.value));
        EXPECT_EQ(QueryTimeout(p.locations), c.timeout) << c.value;
    }
}

} // namespace
