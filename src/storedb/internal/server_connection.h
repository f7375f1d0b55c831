#pragma once
// The store's own SQL Server, the third step of opening the store database: the store's
// client group, then, when variable "00004" names a server, SvrCon on it and the management
// record read again from there.

#include "platform/platform.h"
#include "storedb/store_session.h"

#include <QString>
#include <QVariant>

// Sets ClientTag and StoreServer from the variables of the store that issued the card
// (member number `issuingStoreNo`), and with a server SvrCon, MasterRs and StoreMemberNo.
// A failure is logged with a box and its step run once more; a second failure passes on to
// the caller (InitTreat), as does every later one.
void MsdeConnect(StoreSession& s, Platform& p, const QString& issuingStoreNo);

// The empty text for Null, else the value as text without blanks at its ends.
QString NullTrimGet(const QVariant& value);
