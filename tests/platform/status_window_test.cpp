// The window module as the program loads it, on Qt's offscreen platform with the fonts the
// machine falls back to: it refuses a close it did not ask for, shows every status text of the
// program whole, measures a text only once it is painted, and draws in one face.

#include "platform/internal/window_module.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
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
    // The status line as the clerk sees it, drawn now.
    void paintStatusLine() { statusLine->grab(); }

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
        paintStatusLine();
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
    paintStatusLine();
    EXPECT_EQ(statusLine->font().pointSizeF(), kStatusPoints);
}

// A job sets the status just before it sends the command the status tells of: measuring the
// text there would set up the machine's fonts before the frame goes out. The size is fitted
// when the line is painted, and fitted again for a text shown before.
TEST_F(StatusWindow, FitsTheStatusTextWhenItIsPaintedNotWhenItIsSet) {
    const QString wide = QStringLiteral("通信ポートがオープン出来ませんでした。");
    const QString narrow = QStringLiteral("読込み中");
    view().setStatus(narrow);
    paintStatusLine();
    ASSERT_EQ(statusLine->font().pointSizeF(), kStatusPoints);

    for (int round = 0; round < 2; ++round) {
        view().setStatus(wide);
        EXPECT_EQ(view().status(), wide);
        EXPECT_EQ(statusLine->font().pointSizeF(), kStatusPoints) << "measured when set";
        paintStatusLine();
        const qreal fitted = statusLine->font().pointSizeF();
        EXPECT_LT(fitted, kStatusPoints) << "round " << round;
        EXPECT_LE(QFontMetricsF(statusLine->font()).horizontalAdvance(wide),
                  statusLine->contentsRect().width());

        view().setStatus(narrow);
        EXPECT_EQ(statusLine->font().pointSizeF(), fitted) << "measured when set";
        paintStatusLine();
        EXPECT_EQ(statusLine->font().pointSizeF(), kStatusPoints) << "round " << round;
    }
}

// Where the form's own Japanese fonts are missing, title, status line and button share the
// one face the machine falls back to: each further CJK face is opened, at start, for nothing.
TEST_F(StatusWindow, DrawsTitleStatusAndButtonInOneFace) {
    const auto* title = form().findChild<QLabel*>(QStringLiteral("messege"));
    const auto* button = form().findChild<QPushButton*>(QStringLiteral("can_bottun"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(button, nullptr);
    const QFontInfo status(statusLine->font());
    for (const QWidget* control : {static_cast<const QWidget*>(title), // the title, bold italic
                                   static_cast<const QWidget*>(button)}) {
        const QFontInfo face(control->font());
        EXPECT_EQ(face.family().toStdString(), status.family().toStdString())
            << control->objectName().toStdString();
        EXPECT_EQ(face.weight(), status.weight()) << control->objectName().toStdString();
    }
}

} // namespace
