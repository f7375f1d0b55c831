#pragma once
// What Qt's ODBC driver does not offer, done on its own handles: a time-out for a statement,
// and a read of a table's columns that tells a failed read from a table without columns.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <chrono>

namespace odbc {

// Bounds the statement behind a prepared query (QSqlResult::handle()). A driver that
// cannot bound statements keeps its own behaviour.
void setQueryTimeout(const QVariant& statementHandle, std::chrono::seconds timeout);

struct ColumnRead {
    enum class Outcome { Read, TimedOut, Failed };
    Outcome outcome = Outcome::Failed;
    // The table's column names as the driver reports them, when read.
    QStringList names;
    // The driver's message, when not read.
    QString failure;
};

// The columns of the table, through the connection behind QSqlDriver::handle(), with the
// same time-out as a statement.
ColumnRead columnNames(const QVariant& connectionHandle, const QString& table,
                       std::chrono::seconds timeout);

} // namespace odbc
