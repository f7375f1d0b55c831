#pragma once
// The card content of a write job: the card's face and the values its rules work with.

#include "layout/card_face.h"

#include <QString>
#include <array>

struct CardContent : CardFace {
    // The points of the track records, scaled by the store's factor
    QString RuikeiPoints, KonkaiPoints;
    // Settings of the settings row: the points labels and the points factor
    QString KonkaiName;
    QString RuikeiName;
    double Keisu = 0;
    // The customer's record split into the elements the card lines are built from
    std::array<QString, 10> CustomerRecord;
};
