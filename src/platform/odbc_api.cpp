/*
 * Loads the ODBC driver manager library and resolves each function DEVODIV_ODBC_FUNCTIONS lists
 * into an Api. It gives nothing unless all of them resolve, and api() does this once per process
 * and shares the result.
 */
#include "platform/internal/odbc_api.h"

#include <QLibrary>

namespace odbc {

std::optional<Api> loadApi(const QString& library) {
    QLibrary driverManager(library);
    if (!driverManager.load())
        return std::nullopt;
    Api api;
    bool complete = true;
    const auto resolve = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
            driverManager.resolve(name));
        // One missing symbol spoils the whole table, though the remaining names are still
        // resolved.
        complete = complete && function != nullptr;
    };
#define DEVODIV_ODBC_RESOLVE(function) resolve(api.function, #function);
    DEVODIV_ODBC_FUNCTIONS(DEVODIV_ODBC_RESOLVE)
#undef DEVODIV_ODBC_RESOLVE
    if (!complete)
        return std::nullopt;
    return api;
}

const Api* api() {
    // Drivers are called from the connections' own threads: the load happens once.
    static const std::optional<Api> loaded = loadApi(kDriverManagerLibrary);
    return loaded ? &*loaded : nullptr;
}

} // namespace odbc
