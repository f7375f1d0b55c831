#pragma once
// One Qt application for a test program whose tests need the real event loop (sockets,
// serial ports, timers); created by the first test that asks for it.

#include <QCoreApplication>

inline void EnsureQtApplication() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}
