#pragma once
// The command mnemonics of each numbered device operation.

#include <QString>
#include <QStringList>
#include <cstdint>

// The restart command at index 0, then the operation's own commands from index 1; empty
// for a code no operation has. The print operation 5 and the erase operation 9 depend on
// the layout pattern.
QStringList CommandList(const QString& layoutPattern, int16_t code);
