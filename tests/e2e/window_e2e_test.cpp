// The real program with its window on Qt's offscreen platform and the fonts the machine falls
// back to: a status text wider than the line at 12 pt is shown whole, in a smaller size; Ctrl+C
// from the terminal that started it is the cancel button.

#include "job_fixture.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// The status line on the form, in pixels.
constexpr QRect kStatusLine{16, 92, 269, 25};

// The first and last columns of the window's picture with text in the status line's rows;
// -1 when there is none.
std::pair<int, int> textColumns(const QImage& picture) {
    // Left of the line: the form's own background.
    const QRgb background = picture.pixel(kStatusLine.left() / 2, kStatusLine.center().y());
    int first = -1;
    int last = -1;
    for (int x = 0; x < picture.width(); ++x)
        for (int y = kStatusLine.top(); y <= kStatusLine.bottom(); ++y)
            if (picture.pixel(x, y) != background) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
    return {first, last};
}

using WindowStatusLine = JobFixture;

TEST_F(WindowStatusLine, ShowsTheMarkedCardPromptWhole) {
    // The first answer's wrong check byte marks the card prompt; the intake then waits on a
    // silent device with the marked prompt on the line.
    CardSimRun sim(QStringLiteral("card in\nMS#1 badbcc\nCI silent\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));
    const QString picture = programFolder.filePath(QStringLiteral("window.png"));
    run.showWindow(picture);

    run.start({QStringLiteral("r")});
    ASSERT_TRUE(sim.waitForHostCommands(2)); // MS, then CI: the status line was set before it
    const QImage shown(picture);
    run.terminate();
    EXPECT_EQ(run.finish(), 1);

    ASSERT_FALSE(shown.isNull());
    const auto [first, last] = textColumns(shown);
    ASSERT_GE(first, 0) << "no text on the status line";
    EXPECT_GT(first, kStatusLine.left()) << "the text is cut at the left end";
    EXPECT_LT(last, kStatusLine.right()) << "the text is cut at the right end";
}

using WindowCancel = JobFixture;

// Ctrl+C while the card is being printed: the card is handed back before the run ends as
// cancelled, as with a click on the window's button.
TEST_F(WindowCancel, TakesCtrlCWhileTheCardIsInsideAsTheCancelButton) {
    CardSimRun sim(QStringLiteral("card in\nPC delay 500\n"));
    ASSERT_TRUE(sim.ready());
    useDevice(sim, QStringLiteral("A"));
    run.showWindow(programFolder.filePath(QStringLiteral("window.png")));

    run.start({QStringLiteral("w00012345")});
    ASSERT_TRUE(sim.waitForTranscript([](const QList<QJsonObject>& lines) {
        return std::any_of(lines.begin(), lines.end(), [](const QJsonObject& line) {
            return line.value(QStringLiteral("text")) == QStringLiteral("PC");
        });
    }));
    run.interrupt();
    EXPECT_EQ(run.finish(), 1);
    sim.stop();

    const QStringList echoes = sim.hostEchoes();
    EXPECT_EQ(echoes.mid(echoes.indexOf(QStringLiteral("PC")) + 1), (QStringList{"MS", "CO", "CL"}))
        << "what went out after the print's start";
    EXPECT_EQ(countEvents(sim, "ejected"), 1);
    QFile records(programFolder.filePath(QStringLiteral("jobs.jsonl")));
    ASSERT_TRUE(records.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(records.readAll())[QStringLiteral("outcome")].toString(),
              QStringLiteral("cancelled"));
}

} // namespace
