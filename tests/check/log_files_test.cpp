// Err.log and jobs.jsonl: writable, checked without writing into them or leaving files.

#include "check/log_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include "unprivileged.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using check::Outcome;

// Err.log gets one known line, and its content and modification time are compared again after the
// check. results[0] is Err.log and results[1] is jobs.jsonl.
TEST(LogFiles, AFileIsCheckedWithoutBeingWritten) {
    QTemporaryDir folder;
    QFile log(folder.filePath(QStringLiteral("Err.log")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("2024年3月5日9:05:07 - entry\r\n");
    log.close();
    // The timestamp is taken before the check, so any write or reopen for writing that touches the
    // file changes it.
    const QDateTime modified = QFileInfo(log).lastModified();
    // Both fields of Locations are the same temporary folder, so both logs are looked for there.
    const check::CheckResults results = check::CheckLogFiles({folder.path(), folder.path()});
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].outcome, Outcome::Ok);
    EXPECT_EQ(results[1].outcome, Outcome::Ok);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("2024年3月5日9:05:07 - entry\r\n"));
    EXPECT_EQ(QFileInfo(log).lastModified(), modified);
    // jobs.jsonl was not there: made to see that it can be, and removed again.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("Err.log")});
}

// Only jobs.jsonl is in the way. Err.log is absent and never made, yet its line still holds, so an
// absent log that could be made passes.
TEST(LogFiles, AFolderInPlaceOfTheFileFails) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("jobs.jsonl")));
    const check::CheckResults results = check::CheckLogFiles({folder.path(), folder.path()});
    EXPECT_EQ(results[0].outcome, Outcome::Ok);
    EXPECT_EQ(results[1].outcome, Outcome::Failed);
    EXPECT_TRUE(results[1].detail.contains(QStringLiteral("jobs.jsonl is a folder")));
}

#ifndef Q_OS_WIN
// The check judges the log as the program opens it: a FIFO nobody reads would hold the run's
// end, a link another account made would take the records elsewhere.
TEST(LogFiles, WhatTheProgramWouldNotWriteFails) {
    QTemporaryDir folder;
    const QByteArray errLog = QFile::encodeName(folder.filePath(QStringLiteral("Err.log")));
    // A FIFO stands where Err.log belongs. The check must end and fail on it rather than wait for
    // a reader.
    ASSERT_EQ(::mkfifo(errLog.constData(), 0666), 0);
    const QByteArray jobs = QFile::encodeName(folder.filePath(QStringLiteral("jobs.jsonl")));
    // jobs.jsonl becomes a link to a path that does not exist. The last assertion shows the check
    // never makes the link's target.
    ASSERT_EQ(::symlink(QFile::encodeName(folder.filePath(QStringLiteral("elsewhere"))).constData(),
                        jobs.constData()),
              0);
    // lchown to uid 4242 succeeds only with privilege. Otherwise the link belongs to the test's
    // own account, and the jobs.jsonl outcome is not checked.
    const bool anotherAccountsLink = ::lchown(jobs.constData(), 4242, 4242) == 0;

    const check::CheckResults results = check::CheckLogFiles({folder.path(), folder.path()});

    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].outcome, Outcome::Failed);
    EXPECT_TRUE(results[0].detail.contains(QStringLiteral("not a regular file")))
        << results[0].detail.toStdString();
    if (anotherAccountsLink) { // only the superuser gives a link away
        EXPECT_EQ(results[1].outcome, Outcome::Failed) << results[1].detail.toStdString();
    }
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("elsewhere"))));
}

TEST(LogFiles, AFolderThisAccountCannotWriteFails) {
    QTemporaryDir folder;
    // Seen by every account, written by none but the superuser.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                             QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    enum Verdict { kFailedWithTheReason, kPassed, kFailedForAnotherReason };
    // The lambda's verdict is its result, so the outcome of the unprivileged run comes back as one
    // number.
    const std::optional<int> outcome = RunUnprivileged([&] {
        const check::CheckResults results = check::CheckLogFiles({folder.path(), folder.path()});
        if (results[0].outcome != Outcome::Failed)
            return kPassed;
        return results[0].detail.contains(QStringLiteral("cannot be written by this account"))
                   ? kFailedWithTheReason
                   : kFailedForAnotherReason;
    });
    EXPECT_EQ(outcome, kFailedWithTheReason);
    // Gives the owner write again so that QTemporaryDir can remove the folder afterwards.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A log the group writes: the fix names the group to join rather than the file's rights.
TEST(LogFiles, ALogOfAGroupNotJoinedNamesTheGroup) {
    // The folder is open to all, so any failure comes from Err.log's own group and mode, not from
    // its folder.
    QTemporaryDir folder;
    ASSERT_EQ(::chmod(qPrintable(folder.path()), 0777), 0);
    const group* users = ::getgrnam("users");
    ASSERT_NE(users, nullptr);
    const QString errLog = folder.filePath(QStringLiteral("Err.log"));
    QFile(errLog).open(QIODevice::WriteOnly);
    // The owner stays the test's effective user and the group becomes users. At 0664 the group may
    // write, while everyone else may only read.
    ASSERT_EQ(::chown(qPrintable(errLog), ::geteuid(), users->gr_gid), 0);
    ASSERT_EQ(::chmod(qPrintable(errLog), 0664), 0);
    enum Verdict { kNamed, kPassed, kOtherDetail, kOtherFix };
    const std::optional<int> verdict = RunUnprivileged([&] {
        const check::CheckResult r = check::CheckLogFiles({folder.path(), folder.path()})[0];
        if (r.outcome != Outcome::Failed)
            return kPassed;
        // The detail must carry the path followed by the file's owner, and end with its group and
        // mode.
        if (!r.detail.contains(QStringLiteral("(%1: owner ").arg(errLog)) ||
            !r.detail.endsWith(QStringLiteral(", group users, mode 0664)")))
            return kOtherDetail;
        // The whole fix field is compared, including the note that a new group counts from the
        // next login.
        return r.fix == QStringLiteral("add nobody to the group users (sudo usermod -aG users "
                                       "nobody) and log in again (a new group counts from the "
                                       "next login)")
                   ? kNamed
                   : kOtherFix;
    });
    EXPECT_EQ(verdict, kNamed);
}
#endif

} // namespace
