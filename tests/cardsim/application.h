#pragma once
// One application for the whole test program: QSerialPort watches its descriptor with
// socket notifiers, and the card picture draws text, which wants the GUI side of Qt on
// the offscreen platform.

#include <QGuiApplication>

inline void ensureApplication() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_cardsim";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt has already torn down the per-thread data its font
    // cache lives in, and the cache would be lost.
    if (!QGuiApplication::instance())
        new QGuiApplication(argc, argv);
}
