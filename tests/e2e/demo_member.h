#pragma once
// The demo's member (scripts/demo-data/seed.sql): the rows a front system prepares for a
// card write, as statements to run on a local store.

#include <QFile>
#include <QStringList>

inline QStringList DemoMemberStatements() {
    QFile file(QStringLiteral(DEVODIV_SOURCE_DIR "/scripts/demo-data/seed.sql"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList statements;
    for (const QString& statement : QString::fromUtf8(file.readAll()).split(QStringLiteral(";\n")))
        if (statement.contains(QStringLiteral("INSERT")))
            statements << statement;
    return statements;
}
