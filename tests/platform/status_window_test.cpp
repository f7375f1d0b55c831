// The window module as the program loads it, on Qt's offscreen platform with the fonts the
// machine falls back to: it refuses a close it did not ask for, and shows every status text
// of the program whole.

#include "platform/internal/window_module.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QWindow>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// The status line as the window was made, before any test set it.
QString firstStatus;

// The window and its application, made once for the test program: a process holds one Qt
// application. Left standing to the end, as in the program.
ViewedApplication* loadWindow() {
    static ViewedApplication* started = [] {
        static int argc = 1;
        static char name[] = "test";
        static char* argv[] = {name, nullptr};
        void* module = dlopen(DEVODIV_WINDOW_MODULE, RTLD_NOW | RTLD_LOCAL);
        const auto start =
            reinterpret_cast<StartWindow>(module ? dlsym(module, kStartWindowSymbol) : nullptr);
        if (!start) {
            ADD_FAILURE() << dlerror();
            return static_cast<ViewedApplication*>(nullptr);
        }
        auto* window = new ViewedApplication;
        start(&argc, argv, window);
        firstStatus = window->view->status();
        return window;
    }();
    return started;
}

class StatusWindow : public testing::Test {
protected:
    void SetUp() override {
        if (QCoreApplication::instance() && !QCoreApplication::instance()->inherits("QApplication"))
            GTEST_SKIP() << "another test of this process made a plain Qt application; "
                            "run this test alone (as ctest does)";
        started = loadWindow();
        ASSERT_TRUE(started && started->view);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* label = widget->findChild<QLabel*>(QStringLiteral("MsgDisp")))
                statusLine = label;
        ASSERT_NE(statusLine, nullptr);
    }

    StatusView& view() { return *started->view; }
    QWidget& form() { return *statusLine->window(); }

    ViewedApplication* started = nullptr;
    QLabel* statusLine = nullptr;
};

// Before a job says what the device is doing (and for good, when no job runs) the status
// line shows nothing: no placeholder for the clerk to wonder about.
TEST_F(StatusWindow, StartsWithAnEmptyStatusLine) {
    EXPECT_TRUE(firstStatus.isEmpty()) << firstStatus.toStdString();
}

TEST_F(StatusWindow, RefusesEveryCloseButTheJobsUnload) {
    view().show();
    ASSERT_TRUE(form().isVisible());

    // What the window manager does for Alt+F4 or its close command.
    form().windowHandle()->close();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form().isVisible());
    EXPECT_FALSE(view().unloaded());

    view().unload();
    EXPECT_FALSE(form().isVisible());
    EXPECT_TRUE(view().unloaded());
}

// Every text the program puts on the status line by itself; a wrong check byte adds its mark
// to the text standing during the wait.
const QString kBadCheckByte = QStringLiteral(" BCCエラー");
const QString kPrompt = QStringLiteral("メンバーズカードを入れてください");
const QString kFixedStatuses[] = {
    kPrompt,
    kPrompt + kBadCheckByte,
    QStringLiteral("通信ポートがオープン出来ませんでした。"),
    QStringLiteral("カードを排出しました。"),
    QStringLiteral("読込み中"),
    QStringLiteral("読込み中") + kBadCheckByte,
    QStringLiteral("書込み中"),
    QStringLiteral("書込み中") + kBadCheckByte,
    QStringLiteral("カード排出中"),
    QStringLiteral("カード排出中") + kBadCheckByte,
    kBadCheckByte,
    QStringLiteral("処理を中止します"),
    QStringLiteral("カードリーダが応答しません"),
    QStringLiteral("エラーが発生しました。CODE=00"),
    QStringLiteral("エラーが発生しました。CODE=99"),
};

constexpr qreal kStatusPoints = 12;
constexpr qreal kPointStep = 0.5;

TEST_F(StatusWindow, ShowsEveryStatusTextWholeAtTheLargestSizeThatFits) {
    const int width = statusLine->contentsRect().width();
    ASSERT_EQ(width, 269);
    bool shrunk = false;
    for (const QString& text : kFixedStatuses) {
        view().setStatus(text);
        QFont font = statusLine->font();
        EXPECT_EQ(statusLine->text(), text);
        EXPECT_LE(QFontMetricsF(font).horizontalAdvance(text), width)
            << text.toStdString() << " at " << font.pointSizeF() << " pt";
        EXPECT_LE(font.pointSizeF(), kStatusPoints);
        if (font.pointSizeF() < kStatusPoints) {
            shrunk = true;
            font.setPointSizeF(font.pointSizeF() + kPointStep);
            EXPECT_GT(QFontMetricsF(font).horizontalAdvance(text), width)
                << text.toStdString() << " would fit larger";
        }
    }
    // The port failure is wider than the line at 12 pt with these fonts.
    EXPECT_TRUE(shrunk);

    view().setStatus(QStringLiteral("読込み中"));
    EXPECT_EQ(statusLine->font().pointSizeF(), kStatusPoints);
}

} // namespace
