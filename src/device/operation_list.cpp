#include "device/internal/operation_list.h"

namespace {

struct Operation {
    int16_t code;
    QStringList patterns; // none: any pattern not named in an earlier row of the code
    const char* commands;
};

const QString kRestartCommand = QStringLiteral("PA");

// Every operation that has commands between its second and its second-to-last sends CO
// second-to-last, so that a failure among print or write commands still ejects the card.
const Operation kOperations[] = {
    {0, {}, "MS CO CL"},
    {1, {}, "MS CI"},
    {2, {}, "MS PC P0 P1 P2 P3 P4 P5 P6 P7 P8 PR CO CL"},
    {3, {}, "MS WN"},
    {4, {}, "MS PC P0 P1 P2 P3 P4 P5 P6 P7 P8 P9 PR CO CL"},
    {5, {"R", "T"}, "MS PC P0 P1 P2 P3 P4 P5 P6 P7 P8 P9 P10 P11 PR CO CL"},
    {5, {"U"}, "MS PC P0 P1 P2 P3 P4 P5 P6 P7 P8 P9 P10 P11 P12 PR CO CL"},
    {5, {}, "MS PC P0 P1 P2 P3 P4 P5 P6 P7 P8 P9 P10 PR CO CL"},
    {6, {}, "MS PC P0 P1 P2 P3 P4 P5 P6 P7 P8 P9 PR CO CL"},
    // Pattern V prints "No Data" with P8, every other pattern with P9.
    {9, {"V"}, "MS CI WD WD1 WD3 WN PC P8 PR CO CL"},
    {9, {}, "MS CI WD WD1 WD3 WN PC P9 PR CO CL"},
    {12, {}, "MS DT DT1 DT3"},
    {21, {}, "MS WD1"},
    {22, {}, "MS WD"},
    {23, {}, "MS WD3"},
};

} // namespace

QStringList CommandList(const QString& layoutPattern, int16_t code) {
    for (const Operation& operation : kOperations) {
        if (operation.code == code &&
            (operation.patterns.isEmpty() || operation.patterns.contains(layoutPattern)))
            return QStringList{kRestartCommand} +
                   QString::fromLatin1(operation.commands).split(u' ');
    }
    return {};
}
