#include "platform/internal/window_module.h"

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// The module is looked for in the executable's folder (the executable's run path on Linux,
// the first place Windows searches) and stays loaded for the life of the process.
StartWindow loadStartWindow() {
#ifdef Q_OS_WIN
    HMODULE module = LoadLibraryA(kWindowModuleFile);
    const FARPROC start = module ? GetProcAddress(module, kStartWindowSymbol) : nullptr;
    if (!start)
        std::fprintf(stderr, "devodiv: %s: cannot load %s (error %lu)\n", kWindowModuleFile,
                     kStartWindowSymbol, GetLastError());
    return reinterpret_cast<StartWindow>(reinterpret_cast<void (*)()>(start));
#else
    void* module = dlopen(kWindowModuleFile, RTLD_NOW | RTLD_LOCAL);
    void* start = module ? dlsym(module, kStartWindowSymbol) : nullptr;
    if (!start)
        std::fprintf(stderr, "devodiv: %s\n", dlerror());
    return reinterpret_cast<StartWindow>(start);
#endif
}

} // namespace

ViewedApplication startWindowed(int& argc, char** argv) {
    ViewedApplication started;
    if (const StartWindow start = loadStartWindow()) {
        start(&argc, argv, &started);
        listenForCancelInterrupt(started);
    }
    return started;
}
