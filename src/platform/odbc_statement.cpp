/*
 * Works on ODBC handles taken from Qt's ODBC driver: it sets a statement's query time-out and
 * lists a table's column names through SQLColumns. Handles come wrapped in QVariants and handleOf
 * unpacks them; a null handle ends a call early. columnNames allocates its own statement, which
 * Statement frees on every return, sets the time-out on it, then fetches the catalogue rows as
 * wide text. Failures become a ColumnRead carrying the first diagnostic's message, with SQLSTATE
 * HYT00 marking a time-out.
 */
#include "platform/internal/odbc_statement.h"
#include "platform/internal/odbc_api.h"

#include <array>
#include <cstring>

namespace {

// The handle inside Qt's handle variant, or none.
SQLHANDLE handleOf(const QVariant& handle) {
    // A variant holding any other type gives the null handle rather than being read as one.
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<SQLHANDLE>())
        return SQL_NULL_HANDLE;
    return *static_cast<const SQLHANDLE*>(handle.constData());
}

SQLPOINTER secondsValue(std::chrono::seconds timeout) {
    // ODBC passes integer attributes in the pointer argument.
    return reinterpret_cast<SQLPOINTER>( // NOLINT(performance-no-int-to-ptr)
        static_cast<SQLULEN>(timeout.count()));
}

const SQLWCHAR* wide(const QString& text) {
    // QString's UTF-16 buffer is handed over as it is, which holds only because SQLWCHAR is two
    // bytes wide; the pointer lives as long as the text is unchanged.
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
    return reinterpret_cast<const SQLWCHAR*>(text.utf16());
}

// The first diagnostic of the statement, as "SQLSTATE message".
struct Diagnostic {
    QString state;
    QString message;
};

Diagnostic diagnosticOf(const odbc::Api& api, SQLHSTMT statement) {
    std::array<SQLWCHAR, 6> state{};
    std::array<SQLWCHAR, 1024> message{};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN r =
        api.SQLGetDiagRecW(SQL_HANDLE_STMT, statement, 1, state.data(), &native, message.data(),
                           static_cast<SQLSMALLINT>(message.size()), &length);
    if (!SQL_SUCCEEDED(r))
        return {{}, QStringLiteral("no diagnostic from the driver")};
    const auto text = [](const SQLWCHAR* chars, qsizetype size) {
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(chars), size);
    };
    // length counts the whole message, even past the buffer. The text is cut to the 1023
    // characters that fit before the terminator, so a length of 1500 gives 1023.
    const qsizetype messageSize = std::min<qsizetype>(length, message.size() - 1);
    return {text(state.data(), 5), text(message.data(), messageSize)};
}

// A text column of the current row; empty for Null.
QString textColumn(const odbc::Api& api, SQLHSTMT statement, SQLUSMALLINT column) {
    std::array<SQLWCHAR, 512> buffer{};
    SQLLEN length = 0;
    const SQLRETURN r =
        api.SQLGetData(statement, column, SQL_C_WCHAR, buffer.data(),
                       static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)), &length);
    // Null data and any other negative length give the empty text.
    if (!SQL_SUCCEEDED(r) || length == SQL_NULL_DATA || length < 0)
        return {};
    // length is in bytes and may exceed the buffer. A 400-byte value gives 200 characters, while a
    // 2000-byte one is cut to the 511 characters held before the terminator.
    const auto chars = std::min<qsizetype>(length / static_cast<SQLLEN>(sizeof(SQLWCHAR)),
                                           static_cast<qsizetype>(buffer.size()) - 1);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.data()), chars);
}

// Result columns of SQLColumns.
constexpr SQLUSMALLINT kTableNameColumn = 3;
// In ODBC's catalogue layout, columns 3 and 4 of the SQLColumns result are TABLE_NAME and
// COLUMN_NAME.
constexpr SQLUSMALLINT kColumnNameColumn = 4;

// A statement handle freed when it goes.
class Statement {
public:
    Statement(const odbc::Api& api, SQLHDBC connection) : api_(api) {
        if (!SQL_SUCCEEDED(api_.SQLAllocHandle(SQL_HANDLE_STMT, connection, &handle_)))
            handle_ = SQL_NULL_HSTMT;
    }
    ~Statement() {
        if (handle_ != SQL_NULL_HSTMT)
            api_.SQLFreeHandle(SQL_HANDLE_STMT, handle_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    SQLHSTMT handle() const { return handle_; }

private:
    const odbc::Api& api_;
    SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

odbc::ColumnRead failed(const odbc::Api& api, SQLHSTMT statement) {
    const Diagnostic diagnostic = diagnosticOf(api, statement);
    // HYT00: the statement's time-out expired.
    const auto outcome = diagnostic.state == u"HYT00" ? odbc::ColumnRead::Outcome::TimedOut
                                                      : odbc::ColumnRead::Outcome::Failed;
    return {outcome, {}, diagnostic.message};
}

} // namespace

namespace odbc {

// A handle from Qt's ODBC driver means the driver manager is loaded already.
void setQueryTimeout(const QVariant& statementHandle, std::chrono::seconds timeout) {
    // A missing driver manager, or a variant without a statement handle, leaves the time-out as it
    // was.
    const Api* driverManager = api();
    if (const SQLHANDLE statement = handleOf(statementHandle);
        driverManager && statement != SQL_NULL_HANDLE)
        driverManager->SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, secondsValue(timeout), 0);
}

ColumnRead columnNames(const QVariant& connectionHandle, const QString& table,
                       std::chrono::seconds timeout) {
    const SQLHANDLE connection = handleOf(connectionHandle);
    if (connection == SQL_NULL_HANDLE)
        return {ColumnRead::Outcome::Failed, {}, QStringLiteral("no ODBC connection")};
    const Api* driverManager = api();
    if (!driverManager)
        return {ColumnRead::Outcome::Failed,
                {},
                QStringLiteral("no ODBC driver manager (%1)").arg(kDriverManagerLibrary)};
    const Api& manager = *driverManager;
    const Statement statement(manager, connection);
    if (statement.handle() == SQL_NULL_HSTMT)
        return {ColumnRead::Outcome::Failed, {}, QStringLiteral("no ODBC statement")};
    manager.SQLSetStmtAttr(statement.handle(), SQL_ATTR_QUERY_TIMEOUT, secondsValue(timeout), 0);
    // The name is a pattern, in which "_" stands for any character: rows of other tables
    // that it matches are left out below.
    SQLRETURN r = manager.SQLColumnsW(statement.handle(), nullptr, 0, nullptr, 0,
                                      const_cast<SQLWCHAR*>(wide(table)), SQL_NTS, nullptr, 0);
    if (!SQL_SUCCEEDED(r))
        return failed(manager, statement.handle());
    // A table that no row matches, for instance one that does not exist, still reads as Read with
    // an empty list.
    ColumnRead read{ColumnRead::Outcome::Read, {}, {}};
    // Asking for A_B also returns rows of a table AXB, for example; their TABLE_NAME differs, so
    // their columns are skipped.
    while (SQL_SUCCEEDED(r = manager.SQLFetch(statement.handle())))
        if (textColumn(manager, statement.handle(), kTableNameColumn)
                .compare(table, Qt::CaseInsensitive) == 0)
            read.names << textColumn(manager, statement.handle(), kColumnNameColumn);
    // Fetching stops at the first unsuccessful call. Only SQL_NO_DATA means every row was read;
    // anything else discards the names gathered so far.
    if (r != SQL_NO_DATA)
        return failed(manager, statement.handle());
    return read;
}

} // namespace odbc
