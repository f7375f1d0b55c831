#pragma once
// What one card carries from the content rules to the device: the layout pattern, the 44
// print-line slots its layout places, the three magnetic write records, and the local
// member number that pattern L's print test reads.

#include <QString>
#include <array>
#include <cstddef>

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
