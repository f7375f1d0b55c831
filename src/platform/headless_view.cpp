#include "status_window.h"

#include <QCoreApplication>
#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QSocketNotifier>
#include <csignal>
#include <unistd.h>
#endif

namespace {

// Ctrl+C (SIGINT) is a click on the cancel button. The click runs on the event loop like
// a real one, never inside the signal handler or the console's control thread.
std::function<void()> interruptClick;

#ifdef Q_OS_WIN
BOOL WINAPI onConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT)
        return FALSE;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            if (interruptClick)
                interruptClick();
        },
        Qt::QueuedConnection);
    return TRUE;
}

void listenForInterrupt() {
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}
#else
// The signal handler only writes a byte on a pipe, which the event loop watches.
int interruptPipe[2] = {-1, -1};

extern "C" void onInterrupt(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(interruptPipe[1], &byte, 1);
}

void listenForInterrupt() {
    if (::pipe(interruptPipe) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(interruptPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte;
        [[maybe_unused]] ssize_t n = ::read(interruptPipe[0], &byte, 1);
        if (interruptClick)
            interruptClick();
    });
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}
#endif

// One line per report, so scripts and tests can read them line by line.
void report(const QString& line) {
    QString flat = line;
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    std::fputs((flat + u'\n').toUtf8().constData(), stderr);
    std::fflush(stderr);
}

class HeadlessView : public StatusView {
public:
    HeadlessView() {
        interruptClick = [this] {
            if (cancelShown_ && onCancel)
                onCancel();
        };
        listenForInterrupt();
    }
    ~HeadlessView() override { interruptClick = nullptr; }

    void show() override {}
    void setStatus(const QString& text) override {
        status_ = text;
        report(QStringLiteral("status: ") + text);
    }
    QString status() const override { return status_; }
    void messageBox(const QString& text, const QString& title, BoxIcon, BoxModality) override {
        report(QStringLiteral("box: ") + title + QStringLiteral(": ") + text);
    }
    void setCancelVisible(bool visible) override { cancelShown_ = visible; }
    bool cancelVisible() const override { return cancelShown_; }
    void unload() override { unloaded_ = true; }
    bool unloaded() const override { return unloaded_; }

private:
    QString status_ = QStringLiteral("Label1");
    bool cancelShown_ = true;
    bool unloaded_ = false;
};

} // namespace

ViewedApplication startHeadless(int& argc, char** argv) {
    ViewedApplication started;
    started.app = std::make_unique<QCoreApplication>(argc, argv);
    started.view = std::make_unique<HeadlessView>();
    return started;
}
