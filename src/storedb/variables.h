#pragma once
// The per-store switches and settings of 変数テーブル in the Access store database, one
// value per store member number and variable code.

#include "storedb/store_session.h"

#include <QString>

// The variable naming the store's own SQL Server ("SVDB": none to connect to).
inline const QString kStoreServerVariable = QStringLiteral("00004");
// The switch that sends the next-reservation lookup to the store's web database ("1").
inline const QString kWebReservationSwitch = QStringLiteral("90507");

// The value of the variable `code` of the store member number `memberNo` (the issuing store
// of the card's track-2 record). Empty when there is none, it is Null, or it cannot be read
// at all (no connection, no table): a missing switch is an unset one, and nothing is logged.
QString T_HensuGet(const StoreSession& s, const QString& memberNo, const QString& code);
