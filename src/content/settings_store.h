#pragma once
// The local store shared with the front-desk system: the one-row settings table
// devodiv_kanri_TBL and the small lookups card line assembly makes in the customer, staff,
// store and management tables. Every operation opens the store, runs one query and closes
// it again, so the front system is never locked out for longer than that.
//
// Failures: SettingsLoad, PaternGet and StorePhoneGet fall back and never fail; the others
// pass DbError on to their caller (a Null read where no Null is expected is DbError 94).

#include "content/card_content.h"
#include "platform/platform.h"

#include <QString>
#include <memory>

// The settings row, as every reader of it asks for it.
inline const QString kSettingsQuery =
    QStringLiteral(" SELECT DISTINCTROW devodiv_kanri_TBL.* FROM devodiv_kanri_TBL;");

// The local store, opened for one operation.
std::unique_ptr<Database> openLocalStore(Platform& p);

// Loads LayoutPattern, KonkaiName, RuikeiName and Keisu; hides the cancel button for "U".
void SettingsLoad(CardContent& c, Platform& p);

QString ComPortGet(Platform& p);
// "A" when the row cannot be had; the empty text for a Null pattern.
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
