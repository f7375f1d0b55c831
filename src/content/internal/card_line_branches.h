#pragma once
// The two families of card layouts, each built by its own branch of WriteSet. A lookup
// failure leaves a branch as the DbError it is; WriteSet reports it.

#include "content/card_content.h"
#include "content/internal/messages.h"
#include "platform/platform.h"
#include "storedb/store_session.h"

#include <QString>

// Labels both families print.
inline const QString kNameLabel = QStringLiteral("氏  名 ");
inline const QString kHonorific = QStringLiteral(" 様");
inline const QString kLastVisitLabel = QStringLiteral("来店日 ");
inline const QString kCumulativePointsLabel = QStringLiteral("累計ﾎﾟｲﾝﾄ");

// Each message cut to one card line.
CardMessages CutMessages(const CardMessages& messages);

// Patterns E to Y except U: the member's fields come from the prepared track records. M and
// V open the store database for the next reservation.
void CardLinesFamilyEY(CardContent& c, StoreSession& store, Platform& p, const QString& memberText);
// Patterns A to D and Z: the member's fields, read from the customer master before.
void CardLinesFamilyAtoDZ(CardContent& c, Platform& p, const QString& memberText);
