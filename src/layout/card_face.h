#pragma once
// What one card carries from the content rules to the device: the layout pattern, the 44
// print-line slots its layout places, the three magnetic write records, and the local
// member number that pattern L's print test reads.

#include "layout/control_bytes.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

inline constexpr int kCardLineSlots = 44;

struct CardFace {
    QString LayoutPattern;
    std::array<QString, kCardLineSlots> CardLines;
    QString WriteData1, WriteData2, WriteData3;
    QString LocalMemberNo;

    // Slot nn by number (1..44), as the rules name slots by their digits.
    QString& cardLine(int n) { return CardLines.at(static_cast<size_t>(n - 1)); }
    const QString& cardLine(int n) const { return CardLines.at(static_cast<size_t>(n - 1)); }
};

// The E..Y family: texts that sort at or after "E" and are not "Z".
inline bool IsFamilyEY(const QString& pattern) {
    return pattern >= QLatin1String("E") && pattern != QLatin1String("Z");
}

// The first track (1 to 3) whose write record holds a control byte, if any. The record goes
// into its write command as it stands, so such a byte would end the command early and let
// the rest of the record act on the device as commands of its own.
inline std::optional<int> TrackWithControlByte(const CardFace& card) {
    const std::array<const QString*, 3> records = {&card.WriteData1, &card.WriteData2,
                                                   &card.WriteData3};
    for (size_t i = 0; i < records.size(); ++i)
        if (std::ranges::any_of(*records[i], IsControlByte))
            return static_cast<int>(i) + 1;
    return std::nullopt;
}
