// The settings files: every key known and every value usable, a fault named with its line.

#include "check/settings_files.h"

#include "qt_print.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include "unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using check::Outcome;

// Each test gets its own temporary folder. write puts a file there, and resultFor runs the whole
// check on it.
class SettingsFiles : public testing::Test {
protected:
    void write(const QString& name, const QByteArray& text) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Picks the result whose detail starts with the file name. If none does, it records a failure
    // and returns a default result, so the test goes on.
    check::CheckResult resultFor(const QString& name) {
        for (const check::CheckResult& r : check::CheckSettingsFiles(locations()))
            if (r.detail.startsWith(name))
                return r;
        ADD_FAILURE() << "no result for " << name.toStdString();
        return {};
    }

    // The same folder serves as both locations, so all three settings files are looked for in one
    // place.
    Locations locations() const { return {folder.path(), folder.path()}; }

    QTemporaryDir folder;
};

// Lines end in CR LF and include a comment and an empty value. The six key lines are FlowControl,
// AccessPassword, SqlServerOdbc, QueryTimeout, ExitStatus and SystemLog, which gives the "6 keys"
// expected below; section headers and the comment are not counted.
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
    "ExitStatus=Detailed\r\n"
    "SystemLog=Off\r\n";

// Section names match without regard to case here: clients.ini's "[overrides]" holds just as
// "[Overrides]" does in the broken cases.
TEST_F(SettingsFiles, KnownKeysWithUsableValuesHold) {
    write(QStringLiteral("devodiv.ini"), kShippedDevodivIni);
    write(QStringLiteral("clients.ini"), "[FirstMatch]\n1=GROUP: 0000667*, 0000123456\n2=B: 9*\n"
                                         "[Variables]\n1=90001: 1 = HALCYON; 0000111111 = X\n"
                                         "[overrides]\n");
    write(QStringLiteral("Ondrel2.ini"), "[TCPCONNECT]\nTcpCounter=3\n");
    const check::CheckResults results = check::CheckSettingsFiles(locations());
    // Results come in the fixed order devodiv.ini, clients.ini, Ondrel2.ini, so results[0] is
    // devodiv.ini.
    ASSERT_EQ(results.size(), 3u);
    for (const check::CheckResult& r : results)
        EXPECT_EQ(r.outcome, Outcome::Ok) << r.detail.toStdString();
    EXPECT_EQ(results[0].detail, QStringLiteral("devodiv.ini (read as CP932): 6 keys, all known"));
}

// What the program would silently not read, or read and not use.
struct BrokenFile {
    const char* file;
    const char* text;
    int line;
    const char* problem; // a part of the problem named for that line
};

// Each text holds exactly one fault, which the problems array must show. QueryTimeout values of 0
// and 601 lie just outside the range of 1 to 600.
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
    {"devodiv.ini", "[Result]\nSystemLog=no\n", 2, "SystemLog \"no\": not \"off\""},
    {"clients.ini", "[FirstMatch]\n1=A: 1*\n3=B: 2*\n", 3, "row 3 is never read: row 2 is missing"},
    {"clients.ini", "[Overrides]\nfirst=A: 1*\n", 2, "row key \"first\" is not a number"},
    {"clients.ini", "[Overrides]\n1=A 0000667\n", 2, "row 1 \"A 0000667\": not \"<group>: <match>"},
    {"clients.ini", "[Variables]\n1=90001: 1\n", 2, "not \"<code>: <value>, ... = <group>\""},
    {"Ondrel2.ini", "[TCPCONNECT]\nTcpCounter=ten\n", 2, "TcpCounter \"ten\": not a whole number"},
};

// Each case writes its file, reads the result for that name and then removes the file, so no
// earlier case's text stays in the folder.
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
        // extras carries each fault as an object with its line, and here exactly one.
        const QJsonArray problems = r.extras.value(QStringLiteral("problems")).toArray();
        ASSERT_EQ(problems.size(), 1);
        EXPECT_EQ(problems[0][QStringLiteral("line")].toInt(), broken.line);
        QFile::remove(folder.filePath(name));
    }
}

// One key is misspelt and one line has no "=". Both are named by their line, and neither value may
// appear in the detail.
TEST_F(SettingsFiles, ASecretIsNeverRepeatedEvenUnderAMisspeltKey) {
    write(QStringLiteral("devodiv.ini"),
          "[Secrets]\nWebAuthPasword=s3cret-one\nWebStorePassword s3cret-two\n");
    const check::CheckResult r = resultFor(QStringLiteral("devodiv.ini"));
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_TRUE(r.detail.contains(QStringLiteral("line 2: unknown key \"WebAuthPasword\"")));
    // Only the line number is checked for the line without "=", not the words that follow.
    EXPECT_TRUE(r.detail.contains(QStringLiteral("line 3: ")));
    EXPECT_FALSE(r.detail.contains(QStringLiteral("s3cret")));
}

// In an empty folder, only devodiv.ini fails. clients.ini and Ondrel2.ini hold when they are
// absent.
TEST_F(SettingsFiles, OnlyDevodivIniMustBeThere) {
    const check::CheckResults results = check::CheckSettingsFiles(locations());
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(results[0].outcome, Outcome::Failed);
    EXPECT_TRUE(results[0].detail.contains(QStringLiteral("devodiv.ini is missing")));
    EXPECT_EQ(results[1].outcome, Outcome::Ok);
    EXPECT_EQ(results[2].outcome, Outcome::Ok);
}

#ifndef Q_OS_WIN
struct UnreadableFile {
    const char* name;
    mode_t mode;
    const char* group; // of the file; none: the superuser's
    const char* fix;
};

// The line names the file's owner, group and mode; where the file's group may read it, the
// fix names the group to join and how.
TEST_F(SettingsFiles, AFileThisAccountCannotReadIsNamed) {
    // At 0000 no one may read. At 0640 the group users may, so the expected fix field names
    // joining that group instead of changing the file.
    const UnreadableFile cases[] = {
        {"no rights", 0000, nullptr, "let the account that runs devodiv read it"},
        {"the group's file", 0640, "users",
         "add nobody to the group users (sudo usermod -aG users nobody) and log in again (a new "
         "group counts from the next login)"},
    };
    const QString path = folder.filePath(QStringLiteral("devodiv.ini"));
    // Others may list and enter the folder but not write in it, so the unprivileged run reaches
    // the file and is stopped only by the file's own mode.
    ASSERT_TRUE(QFile::setPermissions(folder.path(), QFile::ReadOther | QFile::ExeOther |
                                                         QFile::ReadOwner | QFile::WriteOwner |
                                                         QFile::ExeOwner));
    for (const UnreadableFile& c : cases) {
        SCOPED_TRACE(c.name);
        // The file is written anew for each case and removed at its end, so the second case's
        // chmod and chown start from a fresh file.
        write(QStringLiteral("devodiv.ini"), kShippedDevodivIni);
        ASSERT_EQ(::chmod(qPrintable(path), c.mode), 0);
        if (c.group) {
            const group* g = ::getgrnam(c.group);
            ASSERT_NE(g, nullptr);
            // The owner stays the effective user, so only the group changes.
            ASSERT_EQ(::chown(qPrintable(path), ::geteuid(), g->gr_gid), 0);
        }
        // Worked: with case two the detail ends "(owner <effective user>, group users, mode
        // 0640)". With no group given, the effective group's name stands instead.
        const QString detail =
            QStringLiteral("devodiv.ini cannot be read by this account (owner %1, group %2, mode "
                           "%3)")
                .arg(QString::fromLocal8Bit(::getpwuid(::geteuid())->pw_name),
                     c.group ? QString::fromLatin1(c.group)
                             : QString::fromLocal8Bit(::getgrgid(::getegid())->gr_name))
                .arg(c.mode, 4, 8, QLatin1Char('0'));
        enum Verdict { kNamed, kPassed, kOtherDetail, kOtherReason, kOtherFix };
        const std::optional<int> verdict = RunUnprivileged([&] {
            const check::CheckResult r = resultFor(QStringLiteral("devodiv.ini"));
            if (r.outcome != Outcome::Failed)
                return kPassed;
            if (r.detail != detail)
                return kOtherDetail;
            // extras also carries the system's reason for the refusal, which is compared as its
            // own field.
            if (r.extras.value(QStringLiteral("reason")) != QStringLiteral("Permission denied"))
                return kOtherReason;
            return r.fix == QString::fromUtf8(c.fix) ? kNamed : kOtherFix;
        });
        EXPECT_EQ(verdict, kNamed) << detail.toStdString();
        QFile::remove(path);
    }
}

// The package's devodiv.ini is a conffile in /etc/devodiv, linked from the program folder:
// removed, it comes back only with a reinstall that brings conffiles back.
TEST_F(SettingsFiles, ALinkToARemovedConffileGivesTheReinstallThatBringsItBack) {
    // The link points at a file that is never made, which stands for a conffile removed from under
    // the program folder's link.
    const QString conffile = folder.filePath(QStringLiteral("etc-devodiv.ini"));
    ASSERT_EQ(
        ::symlink(qPrintable(conffile), qPrintable(folder.filePath(QStringLiteral("devodiv.ini")))),
        0);
    // results[0] is devodiv.ini, the only file present in the folder.
    const check::CheckResult r = check::CheckSettingsFiles(locations())[0];
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_EQ(r.detail,
              QStringLiteral("devodiv.ini in the program folder leads to %1, which is not there")
                  .arg(conffile));
    EXPECT_EQ(r.fix, QStringLiteral("bring the package's file back: sudo apt install --reinstall "
                                    "-o Dpkg::Options::=--force-confmiss devodiv"));
}

// A pipe is never waited for: the check ends and names what stands there.
TEST_F(SettingsFiles, SomethingOtherThanAFileInItsPlaceIsNamed) {
    const QString path = folder.filePath(QStringLiteral("devodiv.ini"));
    // A pipe and then a folder take the file's place, and both must give the same detail.
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "pipe" : "folder");
        ASSERT_TRUE(pipe ? ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0
                         : QDir(folder.path()).mkdir(QStringLiteral("devodiv.ini")));
        const check::CheckResult r = resultFor(QStringLiteral("devodiv.ini"));
        EXPECT_EQ(r.outcome, Outcome::Failed);
        EXPECT_EQ(r.detail, QStringLiteral("devodiv.ini is not a regular file (a folder, a pipe "
                                           "or a device)"));
        // Both removals run after either kind, since only the one that matches what stands there
        // succeeds, and the next pass needs the name free.
        QFile::remove(path);
        QDir(folder.path()).rmdir(QStringLiteral("devodiv.ini"));
    }
}
#endif

// Each file's line says how it was read, so that text written in another encoding than it
// seems is found before it is read wrong.
TEST_F(SettingsFiles, NamesTheEncodingEachFileIsReadIn) {
    QStringEncoder toUtf16(QStringConverter::Utf16LE);
    // The little-endian byte order mark is put in front by hand, because encode alone writes only
    // the text.
    const QByteArray utf16 =
        "\xFF\xFE" + QByteArray(toUtf16.encode(QStringLiteral("[TCPCONNECT]\r\nTcpCounter=3\r\n")));
    // Plain ASCII devodiv.ini is named CP932 here. clients.ini with non-ASCII text and no mark is
    // named UTF-8, the EF BB BF mark gives "UTF-8 with BOM", and the FF FE mark gives UTF-16LE.
    const struct {
        const char* file;
        QByteArray bytes;
        const char* detail;
        const char* encoding;
    } cases[] = {
        {"devodiv.ini", "[Result]\nExitStatus=\n", "devodiv.ini (read as CP932): 1 keys, all known",
         "CP932"},
        {"clients.ini", "[FirstMatch]\n1=駅前: 0000667*\n",
         "clients.ini (read as UTF-8): 1 keys, all known", "UTF-8"},
        {"clients.ini", "\xEF\xBB\xBF[FirstMatch]\n1=A: 1*\n",
         "clients.ini (read as UTF-8 with BOM): 1 keys, all known", "UTF-8 with BOM"},
        {"Ondrel2.ini", utf16, "Ondrel2.ini (read as UTF-16LE): 1 keys, all known", "UTF-16LE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        write(QString::fromLatin1(c.file), c.bytes);
        const check::CheckResult r = resultFor(QString::fromLatin1(c.file));
        EXPECT_EQ(r.outcome, Outcome::Ok);
        EXPECT_EQ(r.detail, QString::fromUtf8(c.detail));
        EXPECT_EQ(r.extras.value(QStringLiteral("encoding")).toString(),
                  QString::fromLatin1(c.encoding));
    }
}

// Only the first of a repeated section or key is read: the later ones are named.
TEST_F(SettingsFiles, ARepeatedSectionOrKeyIsNamed) {
    write(QStringLiteral("devodiv.ini"), "[Serial]\n"
                                         "FlowControl=none\n"
                                         "[Result]\n"
                                         "ExitStatus=\n"
                                         "flowcontrol=hardware\n"
                                         "[serial]\n"
                                         "FlowControl=software\n"
                                         "[Serial]\n"
                                         "[Database]\n"
                                         "QueryTimeout=30\n"
                                         "querytimeout=60\n");
    const check::CheckResult r = resultFor(QStringLiteral("devodiv.ini"));
    EXPECT_EQ(r.outcome, Outcome::Failed);
    // FlowControl of [Result] is unknown there, and not a repeat of [Serial]'s.
    EXPECT_EQ(r.detail,
              QStringLiteral("devodiv.ini (read as CP932) "
                             "line 5: unknown key \"flowcontrol\" in [Result]; "
                             "line 6: section [serial] repeated (first on line 1); "
                             "line 8: section [Serial] repeated (first on line 1); "
                             "line 11: [Database] querytimeout repeated (first on line 10)"));
    EXPECT_TRUE(
        r.fix.endsWith(QStringLiteral("devodiv reads only the first of a repeated section or key")))
        << r.fix.toStdString();
    // Four problems, one for each line named in the detail.
    EXPECT_EQ(r.extras.value(QStringLiteral("problems")).toArray().size(), 4);
}

TEST_F(SettingsFiles, TheProgramFolderMustBeThere) {
    EXPECT_EQ(check::CheckProgramFolder(locations()).outcome, Outcome::Ok);
    // The second field of Locations is the program folder. Pointed at a path that was never made,
    // the check fails and names DEVODIV_HOME in its fix field.
    const Locations gone{folder.path(), folder.filePath(QStringLiteral("missing"))};
    const check::CheckResult r = check::CheckProgramFolder(gone);
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_TRUE(r.fix.contains(QStringLiteral("DEVODIV_HOME")));
}

} // namespace
