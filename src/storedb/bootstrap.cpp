/*
 * Opens the session's store connections in order: InitTreat runs MdbConnect and, only after it
 * succeeds, T_MasterGet and MsdeConnect. Each step wraps its database work in RetryTimeouts and
 * turns a caught DbError into an Err.log entry with a box, returning false instead of throwing.
 * MdbCon is the shared state: T_MasterGet reaches it through Opened, so after a failed MdbConnect
 * it is null.
 */
#include "storedb/bootstrap.h"

#include "storedb/err_log.h"
#include "storedb/internal/access_connection.h"
#include "storedb/internal/server_connection.h"

namespace {

const QString kMasterQuery = QStringLiteral(" SELECT  * FROM 管理テーブル ;");
const QString kMemberNoColumn = QStringLiteral("会員番号");
const QString kMdbReconnect = QStringLiteral("MDB再接続");

} // namespace

bool InitTreat(StoreSession& s, Platform& p, const QString& issuingStoreNo) {
    try {
        // A false result from MdbConnect or T_MasterGet has already been logged and still leaves
        // InitTreat returning true; only a DbError from MsdeConnect reaches the catch here.
        if (MdbConnect(s, p)) {
            T_MasterGet(s, p);
            MsdeConnect(s, p, issuingStoreNo);
        }
        return true;
    } catch (const DbError& e) {
        ErrLogWrite(p, RoutineFailure(QStringLiteral("InitTreat"), e.description),
                    LogDisplay::ShowBox);
        return false;
    }
}

bool MdbConnect(StoreSession& s, Platform& p) {
    // It is cleared first so that a failed open leaves no earlier connection behind; Opened then
    // fails as on a closed one.
    s.MdbCon.reset();
    try {
        RetryTimeouts(
            [&] {
                // The text is rebuilt on every attempt, and each retry is logged as a reconnect
                // without a box.
                const AccessFile file = AccessFileOf(MdbConStrGet(p, {}));
                s.MdbCon = p.databases.openFile(file.path, file.password, file.engine);
            },
            [&] { ErrLogWrite(p, kMdbReconnect, LogDisplay::LogOnly); });
        return true;
    } catch (const DbError& e) {
        ErrLogWrite(p, RoutineFailure(QStringLiteral("MdbConnect"), e.description),
                    LogDisplay::ShowBox);
        return false;
    }
}

bool T_MasterGet(StoreSession& s, Platform& p) {
    const auto silently = [] {};
    try {
        RetryTimeouts([&] { s.MasterRs = MasterRead(Opened(s.MdbCon)); }, silently);
        // This is retried on its own so that a time-out here does not read the record again.
        RetryTimeouts([&] { s.StoreMemberNo = MemberNoOf(s.MasterRs); }, silently);
        return true;
    } catch (const DbError& e) {
        ErrLogWrite(p, RoutineFailure(QStringLiteral("T_MasterGet"), e.description),
                    LogDisplay::ShowBox);
        return false;
    }
}

Database& Opened(const std::shared_ptr<Database>& connection) {
    if (!connection)
        throw makeDbError(dberr::ObjectClosed);
    return *connection;
}

std::shared_ptr<const Row> MasterRead(Database& db) {
    const std::optional<Row> first = db.firstRow(kMasterQuery, {});
    // An empty table gives null, which MemberNoOf turns into NoCurrentRecord.
    return first ? std::make_shared<const Row>(*first) : nullptr;
}

QString MemberNoOf(const std::shared_ptr<const Row>& master) {
    if (!master)
        throw makeDbError(dberr::NoCurrentRecord);
    return master->text(kMemberNoColumn);
}
