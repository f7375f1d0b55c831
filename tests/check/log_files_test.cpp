// Err.log and jobs.jsonl: writable, checked without writing into them or leaving files.

#include "check/log_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using check::Outcome;

TEST(LogFiles, AFileIsCheckedWithoutBeingWritten) {
    QTemporaryDir folder;
    QFile log(folder.filePath(QStringLiteral("Err.log")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("2024年3月5日9:05:07 - entry\r\n");
    log.close();
    const QDateTime modified = QFileInfo(log).lastModified();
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

TEST(LogFiles, AFolderInPlaceOfTheFileFails) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("jobs.jsonl")));
    const check::CheckResults results = check::CheckLogFiles({folder.path(), folder.path()});
    EXPECT_EQ(results[0].outcome, Outcome::Ok);
    EXPECT_EQ(results[1].outcome, Outcome::Failed);
    EXPECT_TRUE(results[1].detail.contains(QStringLiteral("jobs.jsonl is a folder")));
}

TEST(LogFiles, AFolderThisAccountCannotWriteFails) {
    QTemporaryDir folder;
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
    QFile probe(folder.filePath(QStringLiteral("probe")));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        GTEST_SKIP() << "this account writes every folder (root)";
    }
    const check::CheckResults results = check::CheckLogFiles({folder.path(), folder.path()});
    EXPECT_EQ(results[0].outcome, Outcome::Failed);
    EXPECT_TRUE(results[0].detail.contains(QStringLiteral("cannot be written by this account")));
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
