#pragma once
// The program's version, as the build was given it: the same in the package, in
// `devodiv --version`, in `devodiv-check --version` and in every result record.

#include <QString>

QString programVersion();
