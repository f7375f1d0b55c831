#pragma once
// The next reservation from the store's web database, for stores whose reservations are
// kept there rather than in the front system's file.

#include "content/internal/visits.h"
#include "platform/platform.h"
#include "storedb/store_session.h"

#include <QString>

// The customer's first reservation at this store after the present moment, read on WebCon
// once the web route has opened it; when the route opened no store database, nothing is
// asked (one line in Err.log) and there is no reservation. A failing step shows the
// lookup's box and runs again, at most kWebReservationRepeats times over; after that there
// is no reservation.
void jikai_yoyaku_get2(StoreSession& s, Platform& p, const QString& customerCode, Reservation& out);

inline constexpr int kWebReservationRepeats = 3;
