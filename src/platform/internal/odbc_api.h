#pragma once
// The driver manager's functions that the program calls on its own (Qt's ODBC driver loads
// the driver manager for itself). They are resolved when first needed, so a job that opens
// no Access file and reaches no store server never loads the driver manager.

#include <QString>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <optional>

namespace odbc {

// Every function the program calls, named once; the types come from the ODBC headers.
#define DEVODIV_ODBC_FUNCTIONS(X)                                                                  \
    X(SQLAllocHandle)                                                                              \
    X(SQLFreeHandle)                                                                               \
    X(SQLSetEnvAttr)                                                                               \
    X(SQLDriversW)                                                                                 \
    X(SQLSetStmtAttr)                                                                              \
    X(SQLColumnsW)                                                                                 \
    X(SQLFetch)                                                                                    \
    X(SQLGetData)                                                                                  \
    X(SQLGetDiagRecW)

struct Api {
// The member takes the function's own name, which no parentheses may enclose.
#define DEVODIV_ODBC_POINTER(function)                                                             \
    decltype(&::function) function = nullptr; // NOLINT(bugprone-macro-parentheses)
    DEVODIV_ODBC_FUNCTIONS(DEVODIV_ODBC_POINTER)
#undef DEVODIV_ODBC_POINTER
};

// The driver manager's library on this platform.
#ifdef Q_OS_WIN
inline const QString kDriverManagerLibrary = QStringLiteral("odbc32.dll");
#else
inline const QString kDriverManagerLibrary = QStringLiteral("libodbc.so.2");
#endif

// The functions of the driver manager in `library`; none when the library or one of the
// functions is missing. The library stays loaded for the life of the process.
std::optional<Api> loadApi(const QString& library);

// This platform's driver manager, loaded at the first call; null where it is not installed,
// which the callers report as they report a machine without the driver they need.
const Api* api();

} // namespace odbc
