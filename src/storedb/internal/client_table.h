#pragma once
// The client groups of the stores: which client firm a store belongs to, worked out from
// its member number and its variables. The rows are data, kept in clients.ini of the
// program folder; what is fixed here is how the three stages use them.

#include "platform/platform.h"
#include "storedb/store_session.h"

#include <QString>

// The client group of the store with member number StoreMemberNo, empty when no row
// applies:
// 1. [FirstMatch]: the first row that matches gives the group and ends the stage;
// 2. only when none matched, [Variables]: each variable of the store that issued the card
//    (T_HensuGet of `issuingStoreNo`) whose value is one of its row's values gives that
//    row's group, so a later one overrides an earlier one;
// 3. then, whatever the stages before gave, [Overrides]: every row that matches gives its
//    group, so the last matching row wins.
QString ClientTagGet(const StoreSession& s, const Platform& p, const QString& issuingStoreNo);
