#pragma once
// The two folders the program works in: the front folder that stands for c:\front
// (DEVODIV_FRONT_ROOT) and the program folder (DEVODIV_HOME, else the executable's).

#include <QString>

struct Locations {
    QString frontRoot;
    QString programFolder;

    // A path under the front folder, given with "/" separators ("devodiv/devodiv.mdb").
    QString front(const QString& relative) const { return frontRoot + u'/' + relative; }
    QString program(const QString& relative) const { return programFolder + u'/' + relative; }

    static Locations fromEnvironment();
};
