#pragma once
// The status window as the rest of the program sees it: a status line, modal message
// boxes, a cancel button that can be hidden, and unloading, which ends the job.

#include <QString>
#include <functional>

enum class BoxIcon { None, Error };

enum class BoxModality { Application, System };

class StatusView {
public:
    virtual ~StatusView() = default;

    virtual void show() = 0;
    virtual void setStatus(const QString& text) = 0;
    virtual QString status() const = 0;
    // Returns once the user has confirmed the box (at once when nobody can see it).
    virtual void messageBox(const QString& text, const QString& title, BoxIcon icon,
                            BoxModality modality = BoxModality::Application) = 0;
    virtual void setCancelVisible(bool visible) = 0;
    virtual bool cancelVisible() const = 0;
    virtual void unload() = 0;
    virtual bool unloaded() const = 0;
    // A detail for whoever runs the program by hand or from a script, beside the system's
    // own texts (why a port could not be opened): a headless run writes it on standard
    // error; the window shows nothing more than the system's status line and boxes.
    virtual void note(const QString& text) { static_cast<void>(text); }

    // Called on the event loop when the cancel button is clicked.
    std::function<void()> onCancel;
    // Called on the event loop when the front system or the system ends the process (SIGTERM;
    // Ctrl+Break or a closed console on Windows), whether the cancel button shows or not.
    std::function<void()> onTerminate;
};

// A view nobody sees, for tools that report by their results: status lines and boxes go
// nowhere, there is no cancel button, and nothing unloads.
class UnseenView : public StatusView {
public:
    void show() override {}
    void setStatus(const QString&) override {}
    QString status() const override { return {}; }
    void messageBox(const QString&, const QString&, BoxIcon, BoxModality) override {}
    void setCancelVisible(bool) override {}
    bool cancelVisible() const override { return false; }
    void unload() override {}
    bool unloaded() const override { return false; }
};

// Title of boxes for which the system gives none: the program's own name.
inline const QString kProgramTitle = QStringLiteral("devodiv");
