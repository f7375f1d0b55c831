/*
 * Builds the two working folders from environment variables, falling back to a per-platform front
 * folder and the executable's folder.
 */
#include "platform/locations.h"

#include <QCoreApplication>
#include <QDir>

namespace {
#ifdef Q_OS_WIN
const QString kDefaultFrontRoot = QStringLiteral("c:/front");
#else
const QString kDefaultFrontRoot = QStringLiteral("/srv/front");
#endif

QString fromEnvironment(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    // An empty variable counts as unset, and backslashes become "/" so that paths joined with "/"
    // stay uniform.
    return QDir::fromNativeSeparators(value.isEmpty() ? fallback : value);
}
} // namespace

Locations Locations::fromEnvironment() {
    return Locations{::fromEnvironment("DEVODIV_FRONT_ROOT", kDefaultFrontRoot),
                     ::fromEnvironment("DEVODIV_HOME", QCoreApplication::applicationDirPath())};
}
