#pragma once
// The two production forms of the status view, each with the Qt application it runs on:
// the window, and the headless view that reports on standard error. Both take Ctrl+C
// (SIGINT) from the console or terminal that started the run as the cancel button.

#include "platform/interrupts.h"
#include "platform/status_view.h"

#include <QCoreApplication>
#include <memory>

struct ViewedApplication {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<StatusView> view; // destroyed before the application it lives on
    // Why there is no view, when there is none: for the run's record.
    QString failure;
    // Ctrl+C as a click on the cancel button while the button shows; gone before the view.
    std::unique_ptr<InterruptListener> cancelByInterrupt;
};

// Makes the Ctrl+C listener of `started`, whose application and view stand. Without it Ctrl+C
// would end the run at once, leaving a card inside and no result record.
inline void listenForCancelInterrupt(ViewedApplication& started) {
    StatusView* view = started.view.get();
    started.cancelByInterrupt = std::make_unique<InterruptListener>(Interrupt::Cancel, [view] {
        if (view->cancelVisible() && view->onCancel)
            view->onCancel();
    });
}

// The window `MainForm` on a QApplication. Both come from the window module beside the
// executable, loaded only here: Qt's GUI libraries take longer to load than the rest of
// the program takes to start, and a headless run never needs them. When there is no display
// to show the window on, or the module cannot be loaded, the result is empty and standard
// error says why in one line. When DEVODIV_WINDOW_PNG names a file, the window leaves a
// picture of itself there each time it changes.
ViewedApplication startWindowed(int& argc, char** argv);

ViewedApplication startHeadless(int& argc, char** argv);
