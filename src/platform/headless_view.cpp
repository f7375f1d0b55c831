/*
 * Provides a StatusView with no window that reports each status, message box and note as one line
 * on standard error. startHeadless builds a QCoreApplication with this view and passes both to
 * listenForCancelInterrupt.
 */
#include "platform/standard_handles.h"
#include "platform/status_window.h"

#include <QCoreApplication>

namespace {

// One line per report, so scripts and tests can read them line by line.
void report(const QString& line) {
    QString flat = line;
    // For example, "a\r\nb" becomes "a  b", with one space for each break.
    flat.replace(u'\r', u' ').replace(u'\n', u' ');
    writeStandardError((flat + u'\n').toUtf8());
}

class HeadlessView : public StatusView {
public:
    void show() override {}
    void setStatus(const QString& text) override {
        status_ = text;
        report(QStringLiteral("status: ") + text);
    }
    QString status() const override { return status_; }
    // The icon and modality are ignored, and the call returns at once without waiting for an
    // answer.
    void messageBox(const QString& text, const QString& title, BoxIcon, BoxModality) override {
        report(QStringLiteral("box: ") + title + QStringLiteral(": ") + text);
    }
    void note(const QString& text) override { report(QStringLiteral("note: ") + text); }
    void setCancelVisible(bool visible) override { cancelShown_ = visible; }
    bool cancelVisible() const override { return cancelShown_; }
    void unload() override { unloaded_ = true; }
    bool unloaded() const override { return unloaded_; }

private:
    QString status_;
    // This only records what was asked for; nothing is drawn.
    bool cancelShown_ = true;
    bool unloaded_ = false;
};

} // namespace

ViewedApplication startHeadless(int& argc, char** argv) {
    ViewedApplication started;
    started.app = std::make_unique<QCoreApplication>(argc, argv);
    started.view = std::make_unique<HeadlessView>();
    listenForCancelInterrupt(started);
    return started;
}
