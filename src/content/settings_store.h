#pragma once
// The local store shared with the front-desk system: the one-row settings table
// devodiv_kanri_TBL and the small lookups card line assembly makes in the customer, staff,
// store and management tables. Every operation runs one statement to its end on the run's
// connection to the store, so the front system is never locked out for longer than that.
//
// Failures: SettingsLoad returns the failure of a settings row that could not be read, and
// falls back for a column that is missing or unreadable; PaternGet falls back to "A";
// StorePhoneGet falls back only for a store without the management table. The others pass
// DbError on to their caller (a Null read where no Null is expected is DbError 94).

#include "content/card_content.h"
#include "platform/platform.h"

#include <QString>
#include <memory>
#include <optional>

// The settings row, as every reader of it asks for it.
inline const QString kSettingsQuery =
    QStringLiteral(" SELECT DISTINCTROW devodiv_kanri_TBL.* FROM devodiv_kanri_TBL;");

// The local store, opened at the run's first use of it and kept: every step of a job and the
// read's store use the one connection, so the file is opened and its tables read once. A
// failed open is tried again at the next step.
std::shared_ptr<Database> openLocalStore(Platform& p);

// Loads LayoutPattern, KonkaiName, RuikeiName and Keisu; hides the cancel button for "U".
// The store's failure when the settings row could not be read: nothing is then loaded, and a
// job whose card depends on the settings must not go on with the start values.
std::optional<DbError> SettingsLoad(CardContent& c, Platform& p);

// Without the blanks around it.
QString ComPortGet(Platform& p);
// "A" when the table has no row; the empty text for a Null pattern. Failures are passed on:
// what the read stores depends on it.
QString PaternRead(Platform& p);
// PaternRead with every failure taken as "A": start-up's choice of the read job.
QString PaternGet(Platform& p);
QString ReadData1Get(Platform& p);
// Empties the card messages of the settings row, so coupon texts are printed once.
void MessegeClear(Platform& p);
QString LocalMemberNoGet(Platform& p);
QString Other1Get(Platform& p, const QString& customerCode);
QString MemberClassNameGet(Platform& p, const QString& classCode);
// A store whose name is Null is named by its member number.
QString StoreNameGet(Platform& p, const QString& storeMemberNo);
QString StaffNameGet(Platform& p, const QString& staffCode);
QString StorePhoneGet(Platform& p, const QString& storeMemberNo);
