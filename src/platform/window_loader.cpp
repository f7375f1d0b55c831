#include "platform/internal/window_module.h"
#include "platform/standard_handles.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// Why the window cannot be shown on this machine; empty when it may be. Where windows go
// through X11 or Wayland, Qt without a display to connect to aborts the process with a page
// of messages, before anything could record the run: a display that is named but does not
// answer leaves Qt the fallback platform, which the module refuses. Windows always has its
// desktop.
QString missingDisplay() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // A platform named by the caller (offscreen, for one) needs no display of ours.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return {};
    QByteArray platforms;
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        platforms += "wayland;";
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        platforms += "xcb;";
    if (platforms.isEmpty())
        return QStringLiteral("no display for the window: DISPLAY and WAYLAND_DISPLAY are not "
                              "set (DEVODIV_HEADLESS=1 runs without it)");
    qputenv("QT_QPA_PLATFORM", platforms + kFallbackPlatform);
#endif
    return {};
}

struct LoadedModule {
    StartWindow start = nullptr;
    QString failure; // why there is no start, when there is none
};

// The module is looked for in the executable's folder (the executable's run path on Linux,
// the first place Windows searches) and stays loaded for the life of the process.
LoadedModule loadStartWindow() {
#ifdef Q_OS_WIN
    HMODULE module = LoadLibraryA(kWindowModuleFile);
    const FARPROC start = module ? GetProcAddress(module, kStartWindowSymbol) : nullptr;
    if (!start)
        return {nullptr,
                QStringLiteral("%1: cannot load %2 (error %3)")
                    .arg(QLatin1String(kWindowModuleFile), QLatin1String(kStartWindowSymbol))
                    .arg(GetLastError())};
    return {reinterpret_cast<StartWindow>(reinterpret_cast<void (*)()>(start)), {}};
#else
    void* module = dlopen(kWindowModuleFile, RTLD_NOW | RTLD_LOCAL);
    void* start = module ? dlsym(module, kStartWindowSymbol) : nullptr;
    if (!start)
        return {nullptr, QString::fromLocal8Bit(dlerror())};
    return {reinterpret_cast<StartWindow>(start), {}};
#endif
}

} // namespace

ViewedApplication startWindowed(int& argc, char** argv) {
    ViewedApplication started;
    started.failure = missingDisplay();
    if (started.failure.isEmpty()) {
        const LoadedModule module = loadStartWindow();
        started.failure = module.failure;
        if (module.start) {
            module.start(&argc, argv, &started);
            listenForCancelInterrupt(started);
        }
    }
    if (!started.view)
        writeStandardError((QStringLiteral("devodiv: ") + started.failure + u'\n').toUtf8());
    return started;
}
