/*
 * Returns the program's version, taken from the DEVODIV_VERSION macro.
 */
#include "platform/version.h"

QString programVersion() {
    return QStringLiteral(DEVODIV_VERSION);
}
