#pragma once
// Opening the store database for the few lookups of the write job: the Access store
// database, its management record, then the store's SQL Server where it has one. The
// connections stay open until the process ends.

#include "platform/database.h"
#include "platform/platform.h"
#include "storedb/store_session.h"

#include <memory>
#include <optional>

// The store's Access database file, its password and the engine that reads it.
struct AccessFile {
    QString path;
    QString password;
    AccessEngine engine = AccessEngine::Ace;
};

// The Access database MdbConnect opens: Ondrel.mdb, else Ondrel.accdb, in the front folder;
// none when neither is there.
std::optional<AccessFile> StoreAccessFile(const Platform& p);

// Whether a value of the variable kStoreServerVariable names a server to connect to.
bool NamesStoreServer(const QString& serverValue);

// The store's database on its server: the stores of one group name theirs in 店舗切替FLG of
// their management record (`master`, null when there is none); every other one's, and a
// record that names none, is ondrelSQL.
QString ServerCatalogOf(const QString& storeMemberNo, const Row* master);

// Opens MdbCon, reads the management record, then runs MsdeConnect for the store that issued
// the card (member number `issuingStoreNo`). False when a failure reached its own handler.
bool InitTreat(StoreSession& s, Platform& p, const QString& issuingStoreNo);

// Opens MdbCon on the Access store database; false after a logged failure.
bool MdbConnect(StoreSession& s, Platform& p);

// Reads MasterRs and StoreMemberNo from MdbCon; false after a logged failure.
bool T_MasterGet(StoreSession& s, Platform& p);

// The steps shared with the server connection:

// A store database that answers every attempt with a time-out would hold the write job for
// ever; after this many attempts a time-out counts as any other failure of the step.
inline constexpr int kTimeoutAttempts = 3;

// Runs the step; after a time-out, `beforeRetry` and the step again, until the attempts
// are used up. The last time-out and every other failure go to the caller.
template <class Step, class BeforeRetry> void RetryTimeouts(Step step, BeforeRetry beforeRetry) {
    for (int attempt = 1;; ++attempt) {
        try {
            step();
            return;
        } catch (const DbError& e) {
            if (!isTimeout(e) || attempt == kTimeoutAttempts)
                throw;
        }
        beforeRetry();
    }
}

// The connection; one never opened fails as a closed one does.
Database& Opened(const std::shared_ptr<Database>& connection);

// The management record: the first row of 管理テーブル, null when the table is empty.
std::shared_ptr<const Row> MasterRead(Database& db);

// 会員番号 of the management record, as text. No record, no such column or a Null fail.
QString MemberNoOf(const std::shared_ptr<const Row>& master);
