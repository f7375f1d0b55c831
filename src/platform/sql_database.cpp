#include "platform/access_driver.h"
#include "platform/clock.h"
#include "platform/database.h"
#include "platform/internal/driver_thread.h"
#include "platform/internal/jet_sql.h"
#include "platform/internal/odbc_drivers.h"
#include "platform/internal/odbc_statement.h"
#include "platform/process_exit.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QUrl>
#include <algorithm>
#include <functional>

namespace {

// What a database file holds, told by its first bytes rather than by its name.
enum class FileKind { Sqlite, Mdb, Accdb, Unknown };

constexpr QByteArrayView kSqliteMagic{"SQLite format 3\0", 16};

// The Access drivers outside Windows (MDBTools) only read.
constexpr bool kJetWritable = kAccessDriversHere == AccessDriverFamily::Microsoft;

const QString kAccessOpenFailed =
    QStringLiteral("Access ファイル '%1' を ODBC ドライバー '%2' で開けません (%3)");
const QString kAccessReadOnly =
    QStringLiteral("Access ファイル '%1' はこの環境では読み取り専用です (書き込める ODBC "
                   "ドライバーは Windows にしかありません)");

// How long past a statement's own time-out a driver may take to give it up (it cancels the
// statement at the server first) before the connection is given up on instead.
constexpr std::chrono::seconds kDriverGrace{2};

// How long a driver call may take before it is given up on.
std::chrono::milliseconds callLimitOf(std::chrono::seconds queryTimeout) {
    return queryTimeout + kDriverGrace;
}

// Native SQLite codes of a lock that outlasted the busy timeout.
const QStringList kBusyCodes = {QStringLiteral("5"), QStringLiteral("6")};

FileKind kindOf(const QByteArray& head) {
    if (head.startsWith(kSqliteMagic))
        return FileKind::Sqlite;
    if (const auto format = accessFormatOf(head))
        return *format == AccessFormat::Mdb ? FileKind::Mdb : FileKind::Accdb;
    return FileKind::Unknown;
}

// Whether the engine that opens a file of this kind opens it for writing too, as the front
// system's own engine opens the file it shares.
bool writtenBy(FileKind kind) {
    switch (kind) {
    case FileKind::Sqlite:
        return true;
    case FileKind::Mdb:
    case FileKind::Accdb:
        return kJetWritable;
    case FileKind::Unknown:
        return false;
    }
    Q_UNREACHABLE();
}

DbError cannotOpen(const QString& path, const QFile& file) {
    DbError error = makeDbError(dberr::CannotOpenFile, path);
    error.description += QStringLiteral(" (%1)").arg(file.errorString());
    return error;
}

// The kind of a database file that this account may open as its engine will. Only a regular
// file is opened at all: the open of a FIFO waits for a writer that may never come, and a
// device's open acts on the device.
FileKind examine(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        throw makeDbError(dberr::FileNotFound, path);
    if (!info.isFile())
        throw makeDbError(dberr::NotADatabase, path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw cannotOpen(path, file);
    const FileKind kind = kindOf(file.read(std::max(kAccessHeadSize, kSqliteMagic.size())));
    file.close();
    if (writtenBy(kind) && !file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        throw cannotOpen(path, file);
    return kind;
}

// The one place where engine failures become the numbers the program reports.
DbError toDbError(const QSqlError& error) {
    const QString text = error.databaseText();
    if (kBusyCodes.contains(error.nativeErrorCode()))
        return makeDbError(dberr::Locked);
    static const QString noTable = QStringLiteral("no such table: ");
    if (text.startsWith(noTable))
        return makeDbError(dberr::TableNotFound, text.mid(noTable.size()));
    if (text.startsWith(QStringLiteral("no such column")))
        return makeDbError(dberr::ColumnNotFound);
    DbError failed = makeDbError(dberr::DriverFailed);
    failed.description += QStringLiteral(" (%1)").arg(text.isEmpty() ? error.text() : text);
    return failed;
}

// Failures behind an ODBC connection. Qt does not pass on the SQLSTATE (HYT00), so a
// time-out is known by the drivers' wording ("Timeout expired", "Login timeout expired").
DbError odbcError(const QSqlError& error) {
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    const bool timedOut = text.contains(QStringLiteral("timeout expired"), Qt::CaseInsensitive);
    DbError failed = makeDbError(timedOut ? dberr::Timeout : dberr::DriverFailed);
    if (!timedOut)
        failed.description += QStringLiteral(" (%1)").arg(text);
    failed.source = error.driverText();
    return failed;
}

// The SQLite ODBC driver hands Japanese column names back with a NUL and stray bytes after
// them; a real name never holds a NUL.
QString columnName(const QString& reported) {
    const qsizetype nul = reported.indexOf(QChar(u'\0'));
    return nul < 0 ? reported : reported.first(nul);
}

const QRegularExpression& sqliteDriver() {
    static const QRegularExpression re(QStringLiteral("(^|;)\\s*DRIVER\\s*=\\s*\\{?[^;]*sqlite"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

QString uniqueConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("devodiv-db-%1").arg(counter.fetchAndAddRelaxed(1));
}

// One connection, to a file or a store database, for one operation or the whole job. It is
// closed and forgotten when the object goes.
class SqlDatabase final : public Database {
public:
    // A SQLite engine may stand in for a SQL Server behind the SQLite ODBC driver.
    enum class Engine { Sqlite, Jet, SqlServer, SqliteServer };

    // writeLimit: how long a statement that changes data may take before it is given up.
    SqlDatabase(QString connectionName, Engine engine, QString path, const Clock& clock,
                std::chrono::milliseconds writeLimit, std::chrono::seconds queryTimeout = {})
        : connectionName_(std::move(connectionName)), engine_(engine), path_(std::move(path)),
          clock_(clock), writeLimit_(writeLimit), queryTimeout_(queryTimeout) {}

    ~SqlDatabase() override {
        QSqlDatabase::database(connectionName_, false).close();
        QSqlDatabase::removeDatabase(connectionName_);
    }

    std::optional<Row> firstRow(const QString& queryText, const QVariantList& params) override {
        QSqlQuery query = run(forEngine(queryText), params);
        if (!query.next())
            return std::nullopt;
        const QSqlRecord record = query.record();
        QStringList columns;
        QVariantList values;
        for (int i = 0; i < record.count(); ++i) {
            columns << columnName(record.fieldName(i));
            // Qt gives Null as a typed value that converts to 0 or ""; keep it Null.
            values << (query.isNull(i) ? QVariant() : query.value(i));
        }
        query.finish();
        return Row(columns, values);
    }

    bool updateFirstRow(const QString& table, const Assignments& values) override {
        if (engine_ == Engine::Jet && !kJetWritable) {
            DbError readOnly = makeDbError(dberr::ReadOnly);
            readOnly.description += u' ' + kAccessReadOnly.arg(path_);
            throw readOnly;
        }
        const QSqlDriver* driver = connection().driver();
        const auto name = [driver](const QString& id) {
            return driver->escapeIdentifier(id, QSqlDriver::TableName);
        };
        QStringList sets;
        QVariantList params;
        for (const auto& [column, value] : values) {
            sets << name(column) + QStringLiteral(" = ?");
            params << value;
        }
        QString text = QStringLiteral("UPDATE %1 SET %2").arg(name(table), sets.join(u", "));
        // One statement, so a reader sees all old or all new values. Jet has no row
        // identity: there the settings table is updated whole, being a one-row table.
        if (engine_ == Engine::Sqlite || engine_ == Engine::SqliteServer)
            text +=
                QStringLiteral(" WHERE rowid = (SELECT rowid FROM %1 LIMIT 1)").arg(name(table));
        // A cancel or a terminate request meanwhile ends the process only after the
        // statement: a write cut short could leave the shared file damaged.
        const process::WriteUnderWay writing(writeLimit_);
        const QSqlQuery query = run(text, params);
        return query.numRowsAffected() > 0;
    }

    bool hasColumn(const QString& table, const QString& column) override {
        requireOpen();
        const QString wanted = jetsql::narrowDigits(column);
        const auto matches = [&wanted](const QString& name) {
            return jetsql::narrowDigits(columnName(name)).compare(wanted, Qt::CaseInsensitive) == 0;
        };
        if (behindOdbc()) {
            // Qt's record() takes a failed schema read for a table without columns; the
            // driver's own answer tells the two apart, and is bounded like a query.
            const odbc::ColumnRead read =
                odbc::columnNames(connection().driver()->handle(), table, queryTimeout_);
            switch (read.outcome) {
            case odbc::ColumnRead::Outcome::Read:
                return std::any_of(read.names.begin(), read.names.end(), matches);
            case odbc::ColumnRead::Outcome::TimedOut:
                throw makeDbError(dberr::Timeout);
            case odbc::ColumnRead::Outcome::Failed:
                DbError failed = makeDbError(dberr::DriverFailed);
                failed.description += QStringLiteral(" (%1)").arg(read.failure);
                throw failed;
            }
            Q_UNREACHABLE();
        }
        const QSqlRecord record = connection().record(table);
        for (int i = 0; i < record.count(); ++i)
            if (matches(record.fieldName(i)))
                return true;
        return false;
    }

    bool isOpen() const override { return connection().isOpen(); }

    void close() override { connection().close(); }

    // SQLite writes a change to the file as its statement ends, and each statement finds out
    // first whether another connection has changed the file since.
    bool mayStayOpen() const override { return engine_ == Engine::Sqlite; }

private:
    QSqlDatabase connection() const { return QSqlDatabase::database(connectionName_, false); }

    void requireOpen() const {
        if (!isOpen())
            throw makeDbError(dberr::ObjectClosed);
    }

    QString forEngine(const QString& text) const {
        switch (engine_) {
        case Engine::Sqlite:
            return jetsql::toSqlite(text, clock_.now().date());
        case Engine::SqliteServer:
            return jetsql::sqlServerToSqlite(text, clock_.now());
        case Engine::Jet:
        case Engine::SqlServer:
            return text;
        }
        Q_UNREACHABLE();
    }

    bool behindOdbc() const { return engine_ != Engine::Sqlite; }

    DbError failure(const QSqlError& error) const {
        const bool server = engine_ == Engine::SqlServer || engine_ == Engine::SqliteServer;
        return server ? odbcError(error) : toDbError(error);
    }

    QSqlQuery run(const QString& text, const QVariantList& params) {
        requireOpen();
        QSqlQuery query(connection());
        query.setForwardOnly(true);
        if (!query.prepare(text))
            throw failure(query.lastError());
        // Prepared statements go to the server only when they run: the time-out set now
        // bounds the whole statement.
        if (behindOdbc())
            odbc::setQueryTimeout(query.result()->handle(), queryTimeout_);
        for (const QVariant& p : params)
            query.addBindValue(p);
        if (!query.exec())
            throw failure(query.lastError());
        return query;
    }

    QString connectionName_;
    Engine engine_;
    QString path_;
    const Clock& clock_;
    std::chrono::milliseconds writeLimit_;
    std::chrono::seconds queryTimeout_;
};

// A connection behind an ODBC driver, whose calls may wait on a server or a network share:
// they run on the connection's own thread while the event loop turns, and a call that the
// driver does not end within its limit fails as a time-out. The connection is then left to
// the thread, and every later call on it fails the same way at once.
class OffThreadDatabase final : public Database {
public:
    OffThreadDatabase(std::unique_ptr<DriverThread> thread, std::shared_ptr<Database> inner,
                      std::chrono::milliseconds callLimit)
        : thread_(std::move(thread)), inner_(std::move(inner)), callLimit_(callLimit) {}

    ~OffThreadDatabase() override { thread_->retire(std::move(inner_)); }

    // The call's result; a call that outlasted its limit fails as a time-out.
    template <class Call> auto call(Call work) const -> std::invoke_result_t<Call> {
        auto result = thread_->run(std::move(work), callLimit_);
        if (!result)
            throw makeDbError(dberr::Timeout);
        return std::move(*result);
    }

    std::optional<Row> firstRow(const QString& queryText, const QVariantList& params) override {
        return call(
            [inner = inner_, queryText, params] { return inner->firstRow(queryText, params); });
    }
    bool updateFirstRow(const QString& table, const Assignments& values) override {
        return call(
            [inner = inner_, table, values] { return inner->updateFirstRow(table, values); });
    }
    bool hasColumn(const QString& table, const QString& column) override {
        return call([inner = inner_, table, column] { return inner->hasColumn(table, column); });
    }
    bool isOpen() const override {
        const std::optional<bool> open =
            thread_->run([inner = inner_] { return inner->isOpen(); }, callLimit_);
        return open.value_or(false);
    }
    void close() override {
        call([inner = inner_] {
            inner->close();
            return true;
        });
    }

private:
    std::unique_ptr<DriverThread> thread_;
    std::shared_ptr<Database> inner_;
    std::chrono::milliseconds callLimit_;
};

// An ODBC connection opened on the calling thread, which it then belongs to; a failure
// leaves nothing registered.
QSqlDatabase openOdbc(const QString& name, const QString& connectionText,
                      const QString& connectOptions,
                      const std::function<DbError(QSqlDatabase&)>& failed) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name);
    db.setDatabaseName(connectionText);
    db.setConnectOptions(connectOptions);
    if (!db.open()) {
        const DbError error = failed(db);
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw error;
    }
    return db;
}

class SqlDatabaseOpener final : public DatabaseOpener {
public:
    SqlDatabaseOpener(const Clock& clock, std::chrono::milliseconds lockWait,
                      std::chrono::seconds loginTimeout, QueryTimeoutSource queryTimeout)
        : clock_(clock), lockWait_(lockWait), loginTimeout_(loginTimeout),
          queryTimeout_(std::move(queryTimeout)) {}

    std::unique_ptr<Database> openFile(const QString& path, const QString& password,
                                       AccessEngine engine) override {
        switch (examine(path)) {
        case FileKind::Unknown:
            throw makeDbError(dberr::NotADatabase, path);
        case FileKind::Sqlite:
            return openSqlite(path);
        case FileKind::Mdb:
            return openJet(path, password, AccessFormat::Mdb, engine);
        case FileKind::Accdb:
            return openJet(path, password, AccessFormat::Accdb, engine);
        }
        Q_UNREACHABLE();
    }

    std::unique_ptr<Database> openConnection(const QString& connectionText) override {
        const auto engine = connectionText.contains(sqliteDriver())
                                ? SqlDatabase::Engine::SqliteServer
                                : SqlDatabase::Engine::SqlServer;
        // Without it a silent server holds the open for over a minute.
        const QString options =
            QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(loginTimeout_.count());
        const std::chrono::seconds queryTimeout = queryTimeout_();
        return offThread(
            queryTimeout, [connectionText, engine, options, &clock = clock_, queryTimeout] {
                const QString name = uniqueConnectionName();
                // A connection text naming a driver is passed to ODBC as it stands.
                openOdbc(name, connectionText, options,
                         [](QSqlDatabase& db) { return odbcError(db.lastError()); });
                return std::make_shared<SqlDatabase>(name, engine, QString(), clock,
                                                     callLimitOf(queryTimeout), queryTimeout);
            });
    }

private:
    // The open and every later call of the connection on a thread of its own. The open may
    // take the login time-out, then the driver's first requests on the new connection.
    template <class Open>
    std::unique_ptr<Database> offThread(std::chrono::seconds queryTimeout, Open open) {
        auto thread = std::make_unique<DriverThread>();
        const auto callLimit = callLimitOf(queryTimeout);
        const std::optional<std::shared_ptr<SqlDatabase>> opened =
            thread->run(std::move(open), std::chrono::milliseconds(loginTimeout_) + callLimit);
        if (!opened)
            throw makeDbError(dberr::Timeout);
        return std::make_unique<OffThreadDatabase>(std::move(thread), *opened, callLimit);
    }

    std::unique_ptr<Database> openSqlite(const QString& path) {
        const QString name = uniqueConnectionName();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            // mode=rw: a file removed since it was looked at is reported, never made anew.
            QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
            url.setQuery(QStringLiteral("mode=rw"));
            db.setDatabaseName(url.toString(QUrl::FullyEncoded));
            db.setConnectOptions(
                QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(lockWait_.count()));
            if (!db.open()) {
                const DbError error = toDbError(db.lastError());
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(name);
                throw error;
            }
        }
        // A SQLite statement is bounded by its wait for the front system's lock.
        return std::make_unique<SqlDatabase>(name, SqlDatabase::Engine::Sqlite, path, clock_,
                                             lockWait_);
    }

    // An Access file may lie on a share of the store network: it is opened like a server.
    std::unique_ptr<Database> openJet(const QString& path, const QString& password,
                                      AccessFormat format, AccessEngine engine) {
        const auto choice = chooseAccessDriver(installedOdbcDrivers(), path, format, engine);
        if (const auto* none = std::get_if<NoAccessDriver>(&choice)) {
            DbError error = makeDbError(dberr::DriverFailed);
            error.description += u' ' + none->message;
            throw error;
        }
        const QString driver = std::get<AccessDriver>(choice).name;
        QString text = QStringLiteral("DRIVER={%1};DBQ=%2;")
                           .arg(driver, odbcValue(QDir::toNativeSeparators(path)));
        if (!password.isEmpty())
            text += QStringLiteral("PWD=%1;").arg(odbcValue(password));
        const std::chrono::seconds queryTimeout = queryTimeout_();
        return offThread(queryTimeout, [text, path, driver, &clock = clock_, queryTimeout] {
            const QString name = uniqueConnectionName();
            openOdbc(name, text, {}, [&path, &driver](QSqlDatabase& db) {
                DbError error = makeDbError(dberr::DriverFailed);
                error.description +=
                    u' ' + kAccessOpenFailed.arg(path, driver, db.lastError().text());
                return error;
            });
            return std::make_shared<SqlDatabase>(name, SqlDatabase::Engine::Jet, path, clock,
                                                 callLimitOf(queryTimeout), queryTimeout);
        });
    }

    const Clock& clock_;
    std::chrono::milliseconds lockWait_;
    std::chrono::seconds loginTimeout_;
    QueryTimeoutSource queryTimeout_;
};

} // namespace

std::unique_ptr<DatabaseOpener> makeSqlDatabaseOpener(const Clock& clock,
                                                      std::chrono::milliseconds lockWait,
                                                      std::chrono::seconds loginTimeout,
                                                      QueryTimeoutSource queryTimeout) {
    return std::make_unique<SqlDatabaseOpener>(clock, lockWait, loginTimeout,
                                               std::move(queryTimeout));
}
