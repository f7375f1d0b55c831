#include "status_window.h"

#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// SIGINT is turned into a byte on a pipe, so the click runs on the event loop like a
// real one and never inside the signal handler.
int interruptPipe[2] = {-1, -1};

extern "C" void onInterrupt(int) {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(interruptPipe[1], &byte, 1);
}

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
        if (::pipe(interruptPipe) == 0) {
            notifier_ = std::make_unique<QSocketNotifier>(interruptPipe[0], QSocketNotifier::Read);
            QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
                char byte;
                [[maybe_unused]] ssize_t n = ::read(interruptPipe[0], &byte, 1);
                if (cancelShown_ && onCancel)
                    onCancel();
            });
            struct sigaction action {};
            action.sa_handler = onInterrupt;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            sigaction(SIGINT, &action, nullptr);
        }
    }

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
    std::unique_ptr<QSocketNotifier> notifier_;
    QString status_ = QStringLiteral("Label1");
    bool cancelShown_ = true;
    bool unloaded_ = false;
};

} // namespace

std::unique_ptr<StatusView> makeHeadlessView() { return std::make_unique<HeadlessView>(); }
