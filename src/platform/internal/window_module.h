#pragma once
// What the window module exports, for the loader and the module alike.

#include "platform/status_window.h"

#ifdef Q_OS_WIN
inline constexpr char kWindowModuleFile[] = "devodiv-window.dll";
#else
inline constexpr char kWindowModuleFile[] = "devodiv-window.so";
#endif

inline constexpr char kStartWindowSymbol[] = "devodivStartWindow";

// Fills `started` with a QApplication on argc and argv (which must outlive it) and the
// window on it.
using StartWindow = void (*)(int* argc, char** argv, ViewedApplication* started);
