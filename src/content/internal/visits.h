#pragma once
// The customer's visit history and next reservation, as the front system records them.
// A value the store does not have (Null or no row) stays absent; a failure is shown as a
// message box and leaves the outputs as they were.

#include "platform/platform.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

struct VisitHistory {
    std::optional<QDate> lastVisit;
    std::optional<QString> lastStaffCode;
    std::optional<QDate> expiry;
};

void kokyaku_mst_name(Platform& p, const QString& customerCode, VisitHistory& out);

struct Reservation {
    std::optional<QDate> date;
    std::optional<QTime> time;
};

// The customer's first reservation after today.
void jikai_yoyaku_get(Platform& p, const QString& customerCode, Reservation& out);
