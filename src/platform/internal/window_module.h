#pragma once
// What the window module exports, for the loader and the module alike.

#include "platform/status_window.h"

#ifdef Q_OS_WIN
inline constexpr char kWindowModuleFile[] = "devodiv-window.dll";
#else
inline constexpr char kWindowModuleFile[] = "devodiv-window.so";
#endif

inline constexpr char kStartWindowSymbol[] = "devodivStartWindow";

// The platform Qt falls back on, last in the list the loader gives it where the caller names
// none: Qt ends the process when no platform of the list starts, as when the display named
// does not answer. The module takes a start on it for no display.
inline constexpr char kFallbackPlatform[] = "offscreen";

// Fills `started` with a QApplication on argc and argv (which must outlive it) and the
// window on it; or, where it fell back to kFallbackPlatform, with the failure alone.
using StartWindow = void (*)(int* argc, char** argv, ViewedApplication* started);
