// The settings files: every key known and every value usable, a fault named with its line.

#include "check/settings_files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using check::Outcome;

class SettingsFiles : public testing::Test {
protected:
    void write(const QString& name, const QByteArray& text) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    check::CheckResult resultFor(const QString& name) {
        for (const check::CheckResult& r : check::CheckSettingsFiles(locations()))
            if (r.detail.startsWith(name))
                return r;
        ADD_FAILURE() << "no result for " << name.toStdString();
        return {};
    }

    Locations locations() const { return {folder.path(), folder.path()}; }

    QTemporaryDir folder;
};

const QByteArray kShippedDevodivIni =
    "[Serial]\r\n"
    "FlowControl=\r\n"
    "[Secrets]\r\n"
    "AccessPassword=k2\r\n"
    "; a comment\r\n"
    "[Database]\r\n"
    "SqlServerOdbc=DRIVER=FreeTDS;Server={server};PWD={password}\r\n"
    "QueryTimeout=30\r\n"
    "[Result]\r\n"
    "ExitStatus=Detailed\r\n";

TEST_F(SettingsFiles, KnownKeysWithUsableValuesHold) {
    write(QStringLiteral("devodiv.ini"), kShippedDevodivIni);
    write(QStringLiteral("clients.ini"), "[FirstMatch]\n1=GROUP: 0000667*, 0000123456\n2=B: 9*\n"
                                         "[Variables]\n1=90001: 1 = HALCYON; 0000111111 = X\n"
                                         "[overrides]\n");
    write(QStringLiteral("Ondrel2.ini"), "[TCPCONNECT]\nTcpCounter=3\n");
    const check::CheckResults results = check::CheckSettingsFiles(locations());
    ASSERT_EQ(results.size(), 3u);
    for (const check::CheckResult& r : results)
        EXPECT_EQ(r.outcome, Outcome::Ok) << r.detail.toStdString();
    EXPECT_EQ(results[0].detail, QStringLiteral("devodiv.ini: 5 keys, all known"));
}

// What the program would silently not read, or read and not use.
struct BrokenFile {
    const char* file;
    const char* text;
    int line;
    const char* problem; // a part of the problem named for that line
};

const BrokenFile kBrokenFiles[] = {
    {"devodiv.ini", "[Serial]\nFlowControll=none\n", 2, "unknown key \"FlowControll\" in [Serial]"},
    {"devodiv.ini", "[Serial]\n\n; soft\nFlowControl=hardwre\n", 4,
     "[Serial] FlowControl \"hardwre\": not none, hardware or software"},
    {"devodiv.ini", "[Seriall]\nFlowControl=none\n", 2, "unknown section [Seriall]"},
    {"devodiv.ini", "FlowControl=none\n", 1, "stands before any section"},
    {"devodiv.ini", "[Serial]\nFlowControl none\n", 2, "no \"=\": not a setting"},
    {"devodiv.ini", "[Database]\nQueryTimeout=0\n", 2, "QueryTimeout \"0\": not a whole number"},
    {"devodiv.ini", "[Database]\nQueryTimeout=601\n", 2, "from 1 to 600"},
    {"devodiv.ini", "[Database]\nSqlServerOdbc=Server={host}\n", 2, "unknown placeholder {host}"},
    {"devodiv.ini", "[Result]\nExitStatus=detail\n", 2, "ExitStatus \"detail\": not \"detailed\""},
    {"clients.ini", "[FirstMatch]\n1=A: 1*\n3=B: 2*\n", 3, "row 3 is never read: row 2 is missing"},
    {"clients.ini", "[Overrides]\nfirst=A: 1*\n", 2, "row key \"first\" is not a number"},
    {"clients.ini", "[Overrides]\n1=A 0000667\n", 2, "row 1 \"A 0000667\": not \"<group>: <match>"},
    {"clients.ini", "[Variables]\n1=90001: 1\n", 2, "not \"<code>: <value>, ... = <group>\""},
    {"Ondrel2.ini", "[TCPCONNECT]\nTcpCounter=ten\n", 2, "TcpCounter \"ten\": not a whole number"},
};

TEST_F(SettingsFiles, AFaultIsNamedWithItsFileAndLine) {
    for (const BrokenFile& broken : kBrokenFiles) {
        const QString name = QString::fromLatin1(broken.file);
        write(name, broken.text);
        const check::CheckResult r = resultFor(name);
        SCOPED_TRACE(broken.text);
        EXPECT_EQ(r.outcome, Outcome::Failed);
        EXPECT_TRUE(r.detail.contains(QStringLiteral("line %1: ").arg(broken.line)))
            << r.detail.toStdString();
        EXPECT_TRUE(r.detail.contains(QString::fromUtf8(broken.problem))) << r.detail.toStdString();
        const QJsonArray problems = r.extras.value(QStringLiteral("problems")).toArray();
        ASSERT_EQ(problems.size(), 1);
        EXPECT_EQ(problems[0][QStringLiteral("line")].toInt(), broken.line);
        QFile::remove(folder.filePath(name));
    }
}

TEST_F(SettingsFiles, ASecretIsNeverRepeatedEvenUnderAMisspeltKey) {
    write(QStringLiteral("devodiv.ini"),
          "[Secrets]\nWebAuthPasword=s3cret-one\nWebStorePassword s3cret-two\n");
    const check::CheckResult r = resultFor(QStringLiteral("devodiv.ini"));
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_TRUE(r.detail.contains(QStringLiteral("line 2: unknown key \"WebAuthPasword\"")));
    EXPECT_TRUE(r.detail.contains(QStringLiteral("line 3: ")));
    EXPECT_FALSE(r.detail.contains(QStringLiteral("s3cret")));
}

TEST_F(SettingsFiles, OnlyDevodivIniMustBeThere) {
    const check::CheckResults results = check::CheckSettingsFiles(locations());
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].outcome, Outcome::Failed);
    EXPECT_TRUE(results[0].detail.contains(QStringLiteral("devodiv.ini is missing")));
    EXPECT_EQ(results[1].outcome, Outcome::Ok);
    EXPECT_EQ(results[2].outcome, Outcome::Ok);
}

TEST_F(SettingsFiles, AFileThisAccountCannotReadIsNamed) {
    write(QStringLiteral("devodiv.ini"), kShippedDevodivIni);
    QFile(folder.filePath(QStringLiteral("devodiv.ini"))).setPermissions({});
    if (QFile(folder.filePath(QStringLiteral("devodiv.ini"))).open(QIODevice::ReadOnly))
        GTEST_SKIP() << "this account reads every file (root)";
    const check::CheckResult r = resultFor(QStringLiteral("devodiv.ini"));
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.detail, QStringLiteral("devodiv.ini cannot be read by this account"));
}

TEST_F(SettingsFiles, TheProgramFolderMustBeThere) {
    EXPECT_EQ(check::CheckProgramFolder(locations()).outcome, Outcome::Ok);
    const Locations gone{folder.path(), folder.filePath(QStringLiteral("missing"))};
    const check::CheckResult r = check::CheckProgramFolder(gone);
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_TRUE(r.fix.contains(QStringLiteral("DEVODIV_HOME")));
}

} // namespace
