#pragma once
// Opening the store database for the few lookups of the write job: the Access store
// database, its management record, then the store's SQL Server where it has one. The
// connections stay open until the process ends.

#include "platform/database.h"
#include "platform/platform.h"
#include "storedb/store_session.h"

#include <memory>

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
