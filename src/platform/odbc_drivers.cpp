#include "platform/internal/odbc_drivers.h"
#include "platform/internal/odbc_api.h"

namespace {

// Driver names are short and their attributes a few dozen "key=value" texts. A name cut
// short by the buffer could not be named in a connection text either, so it is left out.
constexpr SQLSMALLINT kNameChars = 256;
constexpr SQLSMALLINT kAttributeChars = 4096;

const QString kLibraryKey = QStringLiteral("Driver=");

QString textOf(const SQLWCHAR* chars, qsizetype size) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(chars), size);
}

// The attributes come as "key=value" texts, each ended by a NUL, the list by a second NUL.
QString libraryOf(const SQLWCHAR* attributes, qsizetype capacity) {
    qsizetype start = 0;
    while (start < capacity && attributes[start] != 0) {
        qsizetype end = start;
        while (end < capacity && attributes[end] != 0)
            ++end;
        const QString attribute = textOf(attributes + start, end - start);
        if (attribute.startsWith(kLibraryKey, Qt::CaseInsensitive))
            return attribute.sliced(kLibraryKey.size()).trimmed();
        start = end + 1;
    }
    return {};
}

// The driver manager's environment, released however the listing ends.
class Environment {
public:
    explicit Environment(const odbc::Api& api) : api_(api) {
        if (!SQL_SUCCEEDED(api_.SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle_)))
            handle_ = SQL_NULL_HENV;
        else if (!SQL_SUCCEEDED(api_.SQLSetEnvAttr(handle_, SQL_ATTR_ODBC_VERSION,
                                                   reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
            release();
    }
    ~Environment() { release(); }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    SQLHENV handle() const { return handle_; }

private:
    void release() {
        if (handle_ != SQL_NULL_HENV)
            api_.SQLFreeHandle(SQL_HANDLE_ENV, handle_);
        handle_ = SQL_NULL_HENV;
    }
    const odbc::Api& api_;
    SQLHENV handle_ = SQL_NULL_HENV;
};

} // namespace

std::vector<OdbcDriver> installedOdbcDrivers(const odbc::Api* driverManager) {
    std::vector<OdbcDriver> drivers;
    if (!driverManager)
        return drivers;
    const Environment environment(*driverManager);
    if (environment.handle() == SQL_NULL_HENV)
        return drivers;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        // Zeroed each time, so that a list cut short by the buffer still ends in NULs.
        SQLWCHAR name[kNameChars] = {};
        SQLWCHAR attributes[kAttributeChars] = {};
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT attributesLength = 0;
        const SQLRETURN result =
            driverManager->SQLDriversW(environment.handle(), direction, name, kNameChars,
                                       &nameLength, attributes, kAttributeChars, &attributesLength);
        if (!SQL_SUCCEEDED(result))
            break;
        direction = SQL_FETCH_NEXT;
        if (nameLength >= kNameChars)
            continue;
        drivers.push_back({textOf(name, nameLength), libraryOf(attributes, kAttributeChars)});
    }
    return drivers;
}

std::vector<OdbcDriver> installedOdbcDrivers() {
    return installedOdbcDrivers(odbc::api());
}
