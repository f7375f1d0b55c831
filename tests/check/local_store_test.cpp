// The local store as the program finds it: there, a database, the settings row, com_port.

#include "check/local_store.h"
#include "fakes.h"
#include "local_store.h"

#include <QFile>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include "unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#endif

namespace {

using check::Outcome;

// One row with com_port '/dev/ttyUSB0' and patern 'E' is the whole setup. The check must hold, end
// its detail with the port, and hand back the same port in portNumber for the later port and
// device checks.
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

// Each case gets a fresh store, and spoil damages it in one way before the check runs.
struct BrokenStore {
    const char* name;
    std::function<void(const LocalStore&)> spoil;
    const char* detail; // a part of what is found
};

// Every way of spoiling the store must fail with a non-empty fix field and leave portNumber
// without a value. A store that cannot be read names no port for the later checks.
TEST(LocalStoreCheck, EachWayTheStoreFailsIsNamedAndGivesNoPort) {
    // Opens the store's own file truncated and writes over it, so the file stays at the same path
    // but no longer holds the store's content.
    const auto writeFile = [](const LocalStore& s, const QByteArray& bytes) {
        QFile file(s.path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    const BrokenStore cases[] = {
        {"missing", [](const LocalStore& s) { QFile::remove(s.path()); }, "no local store at"},
        {"not a database",
         [&](const LocalStore& s) {
             // Fifty copies of a text line replace the store's bytes.
             writeFile(s, QByteArray("plain text, no database\n").repeated(50));
         },
         ""},
        {"no settings table", [](const LocalStore& s) { s.exec("DROP TABLE devodiv_kanri_TBL"); },
         "devodiv_kanri_TBL"},
        {"no settings row", [](const LocalStore&) {}, "devodiv_kanri_TBL has no row"},
        {"com_port empty",
         [](const LocalStore& s) {
             // An empty com_port and one left out of the INSERT, and so stored as Null, are told
             // apart in the detail: "is empty" against "is Null".
             s.exec("INSERT INTO devodiv_kanri_TBL (com_port) VALUES ('')");
         },
         "com_port is empty"},
        {"com_port Null",
         [](const LocalStore& s) { s.exec("INSERT INTO devodiv_kanri_TBL (patern) VALUES ('E')"); },
         "com_port is Null"},
    };
    // A new LocalStore for each case keeps one case's damage, such as a dropped table, from
    // reaching the next case.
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
        // portNumber is tested as a bool here, while it is compared with a string where the check
        // holds. Any failure in this loop must leave it empty.
        EXPECT_FALSE(c.portNumber);
    }
}

// rows is pasted after VALUES, so one string can hold several tuples, each giving com_port and
// then patern.
struct MisreadRow {
    const char* name;
    const char* rows;   // the settings rows, as the values of one INSERT
    const char* detail; // what is found, after the store's path
};

// A settings row the program reads, but not as the front system meant it: the line fails
// and says why, and still names the port a job opens, for the port and device checks.
TEST(LocalStoreCheck, ARowTheProgramWouldMisreadFailsAndStillNamesThePort) {
    // Each case's detail is matched whole. In "both", the row count comes before the pattern
    // finding, joined by "; ".
    const MisreadRow cases[] = {
        {"two rows", "('/dev/ttyUSB0', 'E'), ('/dev/ttyUSB1', 'A')",
         "devodiv_kanri_TBL has 2 rows, of which the program reads whichever comes first"},
        {"pattern with a digit", "('/dev/ttyUSB0', 'Q9')",
         "patern \"Q9\" names no layout, so a write is refused"},
        {"lower-case pattern", "('/dev/ttyUSB0', 'a')",
         "patern \"a\" names no layout, so a write is refused"},
        {"both", "('/dev/ttyUSB0', 'AA'), ('/dev/ttyUSB0', 'AA')",
         "devodiv_kanri_TBL has 2 rows, of which the program reads whichever comes first; "
         "patern \"AA\" names no layout, so a write is refused"},
    };
    for (const MisreadRow& c : cases) {
        SCOPED_TRACE(c.name);
        const LocalStore store;
        // All tuples go in through one INSERT, so "two rows" and "both" give the table two rows.
        store.exec(QStringLiteral("INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES %1")
                       .arg(QLatin1String(c.rows)));
        FakePlatform fp;
        Platform p = fp.platform(store.frontRoot());
        const check::LocalStoreCheck r = check::CheckLocalStore(p);
        EXPECT_EQ(r.result.outcome, Outcome::Failed);
        // The expected detail is the store's path, ": " and the findings, with nothing else around
        // them.
        EXPECT_EQ(r.result.detail,
                  store.path() + QStringLiteral(": ") + QString::fromUtf8(c.detail));
        EXPECT_FALSE(r.result.fix.isEmpty());
        // The first tuple of every case names '/dev/ttyUSB0', so the port is still handed on
        // although the line fails.
        EXPECT_EQ(r.portNumber, QStringLiteral("/dev/ttyUSB0"));
    }
}

// Every letter of the system's patterns, and a row that leaves the pattern out, hold.
TEST(LocalStoreCheck, EveryLayoutLetterAndNoPatternHold) {
    // NULL and '' are SQL literals, so patern is stored as Null or as an empty string. With 'A' to
    // 'Z' after them, 28 rows are tried, one store each.
    QStringList patterns{QStringLiteral("NULL"), QStringLiteral("''")};
    for (char16_t letter = u'A'; letter <= u'Z'; ++letter)
        patterns << QStringLiteral("'%1'").arg(QChar(letter));
    for (const QString& pattern : patterns) {
        SCOPED_TRACE(pattern.toStdString());
        const LocalStore store;
        store.exec(
            QStringLiteral(
                "INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES ('/dev/ttyUSB0', %1)")
                .arg(pattern));
        FakePlatform fp;
        Platform p = fp.platform(store.frontRoot());
        EXPECT_EQ(check::CheckLocalStore(p).result.outcome, Outcome::Ok);
    }
}

#ifndef Q_OS_WIN
// folderMode and fileMode are given to chmod as they stand. A group of 0 leaves the group
// unchanged, because chown runs only for a non-zero group.
struct StoreRights {
    const char* name;
    mode_t folderMode;
    mode_t fileMode;
    gid_t group;          // of the file and its folder
    // %4 is the folder's owner, group and mode, built in the same way as %3.
    const char* refusals; // %1 the folder, %2 the store, %3 the store's owner, group and mode
    const char* fix;      // a part of what to do
};

// What the store's mode, or its folder's, keeps from the account that runs devodiv: each
// is named with the owner, group and mode, and no job would get as far as the settings row.
TEST(LocalStoreCheck, RightsTheAccountLacksOnTheStoreOrItsFolderAreNamed) {
    // A group of the system that "nobody" is not in.
    const group* users = ::getgrnam("users");
    // The test needs a group named users to exist. Without it, the two cases with a group that is
    // not joined cannot be set up.
    ASSERT_NE(users, nullptr);
    const gid_t usersGid = users->gr_gid;
    // Worked modes: 0444 lets the file be read but not written, so only the write refusal is
    // named. 0000 refuses both. A folder at 0555 can be entered but no file made in it, and 0600
    // cannot be entered at all. A folder at 0770 with the group users lets no one outside that
    // group enter.
    const StoreRights cases[] = {
        {"store read-only", 0777, 0444, 0, "may not write the file %2 (%3): Permission denied",
         "sudo chmod 660"},
        {"store closed", 0777, 0000, 0,
         "may not read the file %2 (%3): Permission denied; may not write the file %2 (%3): "
         "Permission denied",
         "sudo chgrp devodiv"},
        {"folder read-only", 0555, 0666, 0,
         "may not make files in the folder %1 (%4): Permission denied", "sudo chmod 2770"},
        {"folder closed", 0600, 0666, 0, "may not enter the folder %1 (%4): Permission denied",
         "sudo chmod 2770"},
        {"store of a group not joined", 0777, 0660, usersGid,
         "may not read the file %2 (%3): Permission denied; may not write the file %2 (%3): "
         "Permission denied",
         "add nobody to the group users (sudo usermod -aG users nobody) and log in again"},
        {"folder of a group not joined", 0770, 0660, usersGid,
         "may not enter the folder %1 (%4): Permission denied",
         "add nobody to the group users (sudo usermod -aG users nobody) and log in again"},
    };
    for (const StoreRights& c : cases) {
        SCOPED_TRACE(c.name);
        const LocalStore store;
        store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES ('/dev/ttyUSB0', 'E')");
        // The folder whose modes the cases change and whose ownership fills %4.
        const QString folder = store.frontRoot() + QStringLiteral("/devodiv");
        // frontRoot is opened to 0755 so that only the folder's and the file's modes decide what
        // the unprivileged run may do.
        ASSERT_EQ(::chmod(qPrintable(store.frontRoot()), 0755), 0);
        ASSERT_EQ(::chmod(qPrintable(store.path()), c.fileMode), 0);
        ASSERT_EQ(::chmod(qPrintable(folder), c.folderMode), 0);
        // Passing -1 to chown keeps the owner and changes only the group, for the file and its
        // folder alike.
        if (c.group != 0) {
            ASSERT_EQ(::chown(qPrintable(store.path()), -1, c.group), 0);
            ASSERT_EQ(::chown(qPrintable(folder), -1, c.group), 0);
        }
        // Builds "owner X, group Y, mode NNNN" from stat. The mode is masked to its permission
        // bits and printed in octal, padded to four digits, so 0444 reads "0444" and 0 reads
        // "0000".
        const auto ownership = [](const QString& path) {
            struct stat st {};
            ::stat(qPrintable(path), &st);
            return QStringLiteral("owner %1, group %2, mode %3")
                .arg(QString::fromLocal8Bit(::getpwuid(st.st_uid)->pw_name),
                     QString::fromLocal8Bit(::getgrgid(st.st_gid)->gr_name))
                .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
        };
        // Not QString::arg: a case names only some of the four.
        const QString detail = QStringLiteral("this account ") +
                               QString::fromUtf8(c.refusals)
                                   .replace(QStringLiteral("%1"), folder)
                                   .replace(QStringLiteral("%2"), store.path())
                                   .replace(QStringLiteral("%3"), ownership(store.path()))
                                   .replace(QStringLiteral("%4"), ownership(folder));
        // The lambda returns one of these values, so the test can tell which expectation failed
        // inside the unprivileged run. Only kNamed passes.
        enum Verdict { kNamed, kPassed, kOtherDetail, kOtherFix, kGavePort };
        const std::optional<int> verdict = RunUnprivileged([&] {
            FakePlatform fp;
            Platform p = fp.platform(store.frontRoot());
            const check::LocalStoreCheck r = check::CheckLocalStore(p);
            if (r.result.outcome != Outcome::Failed)
                return kPassed;
            if (r.result.detail != detail)
                return kOtherDetail;
            if (!r.result.fix.contains(QString::fromUtf8(c.fix)))
                return kOtherFix;
            // A port named despite the refusal counts as a wrong verdict, since no job would reach
            // the settings row.
            return r.portNumber ? kGavePort : kNamed;
        });
        // The message prints the expected detail, so a kOtherDetail verdict can be compared by
        // eye.
        EXPECT_EQ(verdict, kNamed) << "expected: " << detail.toStdString();
        ::chmod(qPrintable(folder), 0700);
    }
}
#endif

// LocalStore(false) leaves no store file behind. After the check fails, the file must still be
// absent, so opening the store for the check does not create it.
TEST(LocalStoreCheck, AMissingStoreIsNotCreated) {
    const LocalStore store(false);
    FakePlatform fp;
    Platform p = fp.platform(store.frontRoot());
    EXPECT_EQ(check::CheckLocalStore(p).result.outcome, Outcome::Failed);
    EXPECT_FALSE(QFile::exists(store.path()));
}

} // namespace
