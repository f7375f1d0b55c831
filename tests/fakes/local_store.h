#pragma once
// A temporary front folder holding devodiv/devodiv.mdb made from schema/local.sql, with
// helpers to put rows in and read values back on a connection of its own, independent of
// the adapter under test.

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>
#include <gtest/gtest.h>

class LocalStore {
public:
    // Without the schema the store is left as no file at all.
    explicit LocalStore(bool withSchema = true) : LocalStore(QString(), withSchema) {}

    // The store in a front folder of the caller's (a temporary one of its own when empty).
    explicit LocalStore(const QString& frontRoot, bool withSchema = true)
        : root_(frontRoot.isEmpty() ? dir_.path() : frontRoot) {
        QDir(root_).mkpath(QStringLiteral("devodiv"));
        if (withSchema)
            withConnection([](QSqlDatabase& db) {
                db.transaction();
                for (const QString& statement : schemaStatements())
                    run(db, statement, {}, [](QSqlQuery&) {});
                db.commit();
            });
    }

    QString frontRoot() const { return root_; }
    QString path() const { return root_ + QStringLiteral("/devodiv/devodiv.mdb"); }

    // Runs one statement with its values bound in order; a failure fails the test.
    void exec(const QString& sql, const QVariantList& values = {}) const {
        withQuery(sql, values, [](QSqlQuery&) {});
    }

    // The first column of the first row; an invalid QVariant when there is no row.
    QVariant value(const QString& sql, const QVariantList& values = {}) const {
        QVariant first;
        withQuery(sql, values, [&first](QSqlQuery& q) {
            if (q.next())
                first = q.isNull(0) ? QVariant() : q.value(0);
        });
        return first;
    }

    QByteArray fileBytes() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    static QStringList schemaStatements() {
        QFile file(QStringLiteral(DEVODIV_SOURCE_DIR "/schema/local.sql"));
        if (!file.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "schema/local.sql is not readable";
            return {};
        }
        QStringList code;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n'))
            if (!line.trimmed().startsWith(QStringLiteral("--")))
                code << line;
        QStringList statements;
        for (const QString& s : code.join(u'\n').split(u';'))
            if (!s.trimmed().isEmpty())
                statements << s;
        return statements;
    }

    template <class Use> void withConnection(Use use) const {
        static int serial = 0;
        const QString name = QStringLiteral("local-store-fixture-%1").arg(++serial);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path());
            if (db.open())
                use(db);
            else
                ADD_FAILURE() << db.lastError().text().toStdString();
        }
        QSqlDatabase::removeDatabase(name);
    }

    template <class Read>
    static void run(QSqlDatabase& db, const QString& sql, const QVariantList& values, Read read) {
        QSqlQuery q(db);
        q.prepare(sql);
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (q.exec())
            read(q);
        else
            ADD_FAILURE() << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }

    template <class Read>
    void withQuery(const QString& sql, const QVariantList& values, Read read) const {
        withConnection([&](QSqlDatabase& db) { run(db, sql, values, read); });
    }

    QTemporaryDir dir_;
    QString root_;
};
