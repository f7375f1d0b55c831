#pragma once
// Databases as the program uses them: a file (or a connection text) is opened, each query
// runs to its end with its keys bound as parameters, and its first row is read by column
// names. Failures carry the error numbers the original database engine gives for the same
// cause, because those are the numbers the counter staff see.

#include "platform/access_driver.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dberr {
inline constexpr int InvalidUseOfNull = 94;
inline constexpr int NoCurrentRecord = 3021;
inline constexpr int FileNotFound = 3024;
inline constexpr int TableNotFound = 3078;
inline constexpr int Locked = 3218;
inline constexpr int ColumnNotFound = 3265;
inline constexpr int NotADatabase = 3343;
inline constexpr int ReadOnly = 3027;
inline constexpr int CannotOpenFile = 3051;
inline constexpr int DriverFailed = 3146;
inline constexpr int ObjectClosed = 3704;
inline constexpr int Timeout = -2147217871;
} // namespace dberr

struct DbError {
    int number = 0;
    QString description;
    // What raised it, where the failure names it (a connection error's own source text).
    QString source = {};
};

// The error with the engine's own wording for its number; `subject` names the file, table
// or column that the wording mentions, where it mentions one.
DbError makeDbError(int number, const QString& subject = {});

// A value for an ODBC connection text, braced when it holds what would end or open an
// attribute (";", braces, blanks at its ends), so that it cannot add attributes of its own.
QString odbcValue(const QString& value);

// A failure that only took too long: the store database routines run the step again on it.
// They know it by its description alone.
bool isTimeout(const DbError& error);

// One row of a result. Column names are matched without regard to the width of digits
// (a query may name `その他１` while the reader asks for `その他1`).
class Row {
public:
    Row() = default;
    Row(QStringList columns, QVariantList values);

    bool has(const QString& column) const;
    // The value, a null QVariant for Null. Throws DbError 3265 when the column is missing.
    QVariant value(const QString& column) const;
    bool isNull(const QString& column) const;
    // The value as text; throws 94 for Null, as reading Null into a text does.
    QString text(const QString& column) const;

private:
    int indexOf(const QString& column) const;
    QStringList columns_;
    QVariantList values_;
};

// Column values assigned by an update, in order.
using Assignments = std::vector<std::pair<QString, QVariant>>;

class Database {
public:
    virtual ~Database() = default;
    // Runs a query text of the system (translated for the engine where needed) with its
    // parameters bound in order to the `?` marks; returns the first row, if any.
    virtual std::optional<Row> firstRow(const QString& queryText, const QVariantList& params) = 0;
    // Sets the given columns of the table's first row in one statement; false when the
    // table has no row.
    virtual bool updateFirstRow(const QString& table, const Assignments& values) = 0;
    // Whether the table has the column (names compared as the engine does, digits of either
    // width). A table that does not exist has none; a closed connection throws.
    virtual bool hasColumn(const QString& table, const QString& column) = 0;
    // A closed connection stays an object: every later use of it fails (3704).
    virtual bool isOpen() const = 0;
    virtual void close() = 0;
    // Whether the connection may stay open from one step of a run to the next: each change
    // is in the file once its statement ends, and each statement sees what the front system
    // wrote before it. An Access driver holds pages in memory for a while, both ways.
    virtual bool mayStayOpen() const { return false; }
};

class DatabaseOpener {
public:
    virtual ~DatabaseOpener() = default;
    // Opens a database file by what it contains. A missing file is reported (3024), never
    // created; anything but a regular file is no database (3343) and is never opened, so that
    // a FIFO or a device in its place cannot hold the program; a file that this account may
    // not read, or not write where its engine writes, cannot be opened (3051, with the
    // system's reason). The password is the Access file's own; SQLite files have none.
    virtual std::unique_ptr<Database> openFile(const QString& path, const QString& password = {},
                                               AccessEngine engine = AccessEngine::Ace) = 0;
    // Opens an ODBC connection text (a SQL Server through its driver, or a stand-in behind
    // the SQLite ODBC driver). A login that outlasts the login timeout fails as a time-out.
    virtual std::unique_ptr<Database> openConnection(const QString& connectionText) = 0;

    // The connection to a database file that every step of a run uses: opened at its first
    // use and kept while the opener lives, so that the file is opened and its tables read
    // once. A connection that may not stay open is a new one for each use, closed when its
    // user lets it go; an open that fails is not kept, and the next use tries again.
    std::shared_ptr<Database> openKept(const QString& path) {
        if (const auto found = kept_.find(path); found != kept_.end())
            return found->second;
        std::shared_ptr<Database> opened = openFile(path);
        if (opened->mayStayOpen())
            kept_.emplace(path, opened);
        return opened;
    }

private:
    std::map<QString, std::shared_ptr<Database>> kept_;
};

// How long a query waits for a lock the front system holds on a SQLite store before it
// fails as locked (3218).
inline constexpr std::chrono::milliseconds kLockWait{3000};

// How long the login to a database server may take before it fails as a time-out; the
// original connections waited as long.
inline constexpr std::chrono::seconds kLoginTimeout{15};

// How long a statement or a schema read on an ODBC connection may run before it fails as a
// time-out; [Database] QueryTimeout of devodiv.ini sets it.
inline constexpr std::chrono::seconds kQueryTimeout{15};

class Clock;
// The Qt SQL adapter; the clock gives the moment that Date() and getdate() in a query text
// stand for. Connections behind ODBC run their driver calls on a thread of their own while
// the event loop turns; a call the driver does not end within its time-out fails as one.
// The query time-out is asked for whenever a connection opens, so that a job that never
// reaches a server never reads its setting.
using QueryTimeoutSource = std::function<std::chrono::seconds()>;
std::unique_ptr<DatabaseOpener> makeSqlDatabaseOpener(
    const Clock& clock, std::chrono::milliseconds lockWait = kLockWait,
    std::chrono::seconds loginTimeout = kLoginTimeout,
    QueryTimeoutSource queryTimeout = [] { return kQueryTimeout; });
