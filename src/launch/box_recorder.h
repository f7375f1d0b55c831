#pragma once
// The status view with a memory of the boxes it showed, for the run's result record.

#include "platform/status_view.h"

#include <QStringList>

class BoxRecorder : public StatusView {
public:
    explicit BoxRecorder(StatusView& shown) : shown_(shown) {}

    void show() override { shown_.show(); }
    void setStatus(const QString& text) override { shown_.setStatus(text); }
    QString status() const override { return shown_.status(); }
    void messageBox(const QString& text, const QString& title, BoxIcon icon,
                    BoxModality modality) override {
        boxes_ << text;
        shown_.messageBox(text, title, icon, modality);
    }
    void note(const QString& text) override { shown_.note(text); }
    void setCancelVisible(bool visible) override { shown_.setCancelVisible(visible); }
    bool cancelVisible() const override { return shown_.cancelVisible(); }
    void unload() override { shown_.unload(); }
    bool unloaded() const override { return shown_.unloaded(); }

    // The texts of the boxes shown so far, in order.
    const QStringList& boxes() const { return boxes_; }

private:
    StatusView& shown_;
    QStringList boxes_;
};
