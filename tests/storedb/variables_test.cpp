/*
 * Checks T_HensuGet, which reads one value from 変数テーブル of the store database by member number and
 * code. The store is a SQLite file made from the schema and filled through the fixture's own
 * connections. Each test inserts rows, connects the session with MdbConnect and compares the texts
 * returned, which come back empty whenever no row, no table or no open connection supplies one.
 */
#include "storedb/variables.h"

#include "store_fixture.h"
#include "storedb/bootstrap.h"

#include <gtest/gtest.h>

namespace {

class VariablesTest : public ::testing::Test {
protected:
    void SetUp() override { store = files.accessStore(); }
    // Inserts one row of member number, code and value; the values are bound, so quotes and nulls
    // reach the table as given.
    void variable(const QString& member, const QString& code, const QVariant& value) const {
        StoreFixture::exec(store, QStringLiteral("INSERT INTO 変数テーブル VALUES (?, ?, ?)"),
                           {member, code, value});
    }
    void connect() { ASSERT_TRUE(MdbConnect(s, p)); }

    StoreFixture files;
    QString store;
    FakePlatform fake;
    Platform p = fake.platform(files.frontRoot(), files.programFolder());
    StoreSession s;
    const QString member = QStringLiteral("0000123456");
};

TEST_F(VariablesTest, TheValueOfTheStoresVariable) {
    variable(member, "90507", "1");
    variable(member, "00004", "ondrel-sv");
    // A second row for the same member and code; the expected value below is that of the first row
    // inserted.
    variable(member, "00004", "second row");
    variable("0000999999", "90001", "other store");
    // A null value is expected back as an empty text, and the integer 42 as "42".
    variable(member, "90002", QVariant());
    variable(member, "90003", 42);
    variable(member, "90004", "it's \"quoted\"");
    variable("00'12", "90507", "quote in the key");
    connect();

    // Keys shaped like SQL fragments match nothing, while the real key holding a quote finds its
    // row, so both key parts are compared literally.
    const struct {
        QString member;
        QString code;
        QString value;
    } cases[] = {
        {member, "90507", "1"},         {member, "00004", "ondrel-sv"},
        {member, "90001", ""},          {member, "90002", ""},
        {member, "90003", "42"},        {member, "90004", "it's \"quoted\""},
        {member, "99999", ""},          {member, "' OR ''='", ""},
        {"' OR 1=1 OR '", "90507", ""}, {"00'12", "90507", "quote in the key"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(T_HensuGet(s, c.member, c.code), c.value)
            << c.member.toStdString() << " " << c.code.toStdString();
    }
}

// Each empty result below has a different cause; none of them may write Err.log or show a box.
TEST_F(VariablesTest, ATableThatCannotBeReadGivesEmptyValuesSilently) {
    variable(member, "90507", "1");
    EXPECT_EQ(T_HensuGet(s, member, "90507"), "") << "never opened";

    connect();
    StoreFixture::exec(store, QStringLiteral("DROP TABLE 変数テーブル"));
    EXPECT_EQ(T_HensuGet(s, member, "90507"), "") << "no table";

    s.MdbCon->close();
    EXPECT_EQ(T_HensuGet(s, member, "90507"), "") << "closed";

    EXPECT_TRUE(files.logBytes().isEmpty());
    EXPECT_TRUE(fake.view.boxes.empty());
}

} // namespace
