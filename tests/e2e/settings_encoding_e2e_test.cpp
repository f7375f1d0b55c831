// devodiv.ini as a store's Windows PC may leave it: saved as UTF-16 by the profile functions,
// or something other than a file in its place.

#include "job_fixture.h"

#include <QStringEncoder>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using namespace std::chrono_literals;

using SettingsFileOfTheStore = JobFixture;

// A device failure ends the run with its detailed status only if the setting was read.
TEST_F(SettingsFileOfTheStore, UnicodeSettingsAreRead) {
    QStringEncoder toUtf16(QStringConverter::Utf16LE);
    writeSettings("\xFF\xFE" + QByteArray(toUtf16.encode(
                                   QStringLiteral("[Result]\r\nExitStatus=detailed\r\n"))));
    CardSimRun sim(QStringLiteral("card in\nCO status 50\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    run.start({QStringLiteral("o")});
    EXPECT_EQ(run.finish(30s), 3) << run.reports().join(u'\n').toStdString();
    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(records().front()[QStringLiteral("outcome")].toString(), QStringLiteral("failed"));
}

// A pipe nobody writes to: the job runs on the defaults, and standard error says once why
// the settings were not read, however often the run reads them.
TEST_F(SettingsFileOfTheStore, APipeInPlaceOfTheSettingsHoldsNothingUp) {
    const QString settings = programFolder.filePath(QStringLiteral("devodiv.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
    CardSimRun sim(QStringLiteral("card in\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));

    run.start({QStringLiteral("o")});
    // A run still held at the end of the wait is killed with the fixture.
    EXPECT_EQ(run.finish(30s), 0) << run.reports().join(u'\n').toStdString();
    EXPECT_EQ(run.reports().count(
                  QStringLiteral("devodiv: cannot read %1: not a regular file").arg(settings)),
              1)
        << run.reports().join(u'\n').toStdString();
    ASSERT_EQ(records().size(), 1);
    EXPECT_EQ(records().front()[QStringLiteral("outcome")].toString(), QStringLiteral("done"));
}

} // namespace
