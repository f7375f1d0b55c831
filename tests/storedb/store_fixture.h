#pragma once
// A temporary installation for the store database routines: a front folder, a program
// folder with its settings files and Err.log, and SQLite store databases made from
// schema/store.sql, filled and read on connections of their own, independent of the
// adapter under test.

#include "fakes.h"
#include "platform/cp932.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariantList>
#include <clocale>
#include <gtest/gtest.h>

class StoreFixture {
public:
    StoreFixture() {
        // The SQLite ODBC driver of the stand-in servers takes ANSI texts, which the driver
        // manager converts in the codeset of the locale: Japanese names need UTF-8 there.
        // The program gets it from its environment; a test program has the C locale.
        std::setlocale(LC_CTYPE, "C.UTF-8");
        QDir(dir_.path()).mkpath(QStringLiteral("front"));
        QDir(dir_.path()).mkpath(QStringLiteral("program"));
    }

    QString frontRoot() const { return dir_.path() + QStringLiteral("/front"); }
    QString programFolder() const { return dir_.path() + QStringLiteral("/program"); }
    QString front(const QString& name) const { return frontRoot() + u'/' + name; }
    QString program(const QString& name) const { return programFolder() + u'/' + name; }
    // The folder of the stand-in servers of a SqlServerOdbc template.
    QString servers() const { return dir_.path(); }

    // A database at `path` made from schema/store.sql.
    void makeStore(const QString& path) const {
        const QString schema = readAll(QStringLiteral(DEVODIV_SOURCE_DIR "/schema/store.sql"));
        QStringList code;
        for (const QString& line : schema.split(u'\n'))
            if (!line.trimmed().startsWith(QStringLiteral("--")))
                code << line;
        for (const QString& statement : code.join(u'\n').split(u';'))
            if (!statement.trimmed().isEmpty())
                exec(path, statement);
    }

    // The Access store database (Ondrel.mdb), made from the schema.
    QString accessStore() const {
        const QString path = front(QStringLiteral("Ondrel.mdb"));
        makeStore(path);
        return path;
    }

    // Runs one statement with its values bound in order; a failure fails the test.
    static void exec(const QString& path, const QString& sql, const QVariantList& values = {}) {
        static int serial = 0;
        const QString name = QStringLiteral("store-fixture-%1").arg(++serial);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            if (!db.open()) {
                ADD_FAILURE() << db.lastError().text().toStdString();
            } else {
                QSqlQuery q(db);
                q.prepare(sql);
                for (const QVariant& v : values)
                    q.addBindValue(v);
                if (!q.exec())
                    ADD_FAILURE() << sql.toStdString() << ": "
                                  << q.lastError().text().toStdString();
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

    void writeProgramFile(const QString& name, const QString& text) const {
        writeFile(program(name), cp932::encode(text));
    }

    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QByteArray logBytes() const {
        QFile file(program(QStringLiteral("Err.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The entries of Err.log without their stamps (each line must carry one).
    QStringList logMessages() const {
        const QString stampEnd = QStringLiteral(" - ");
        QStringList messages;
        QStringList lines = cp932::decode(logBytes()).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.pop_back();
        for (const QString& line : lines) {
            const qsizetype end = line.indexOf(stampEnd);
            EXPECT_GT(end, 0) << line.toStdString();
            messages << line.mid(end + stampEnd.size());
        }
        return messages;
    }

private:
    static QString readAll(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            ADD_FAILURE() << path.toStdString() << " is not readable";
        return QString::fromUtf8(file.readAll());
    }

    QTemporaryDir dir_;
};

// The box texts shown, in order.
inline QStringList boxTexts(const FakeStatusView& view) {
    QStringList texts;
    for (const Box& b : view.boxes)
        texts << b.text;
    return texts;
}

// An opener in front of the real one that answers with time-outs while it has some left:
// opens of files, opens of connections and queries each have their own count.
class SlowOpener : public DatabaseOpener {
public:
    explicit SlowOpener(std::unique_ptr<DatabaseOpener> real) : real_(std::move(real)) {}

    std::unique_ptr<Database> openFile(const QString& path, const QString& password,
                                       AccessEngine engine) override {
        ++fileOpens;
        timeOut(fileTimeouts);
        return std::make_unique<Slow>(*this, real_->openFile(path, password, engine));
    }
    std::unique_ptr<Database> openConnection(const QString& text) override {
        ++connectionOpens;
        timeOut(connectionTimeouts);
        return std::make_unique<Slow>(*this, real_->openConnection(text));
    }

    static constexpr int kAlways = 1000;
    int fileTimeouts = 0, connectionTimeouts = 0, queryTimeouts = 0;
    int fileOpens = 0, connectionOpens = 0, queries = 0;

private:
    static void timeOut(int& left) {
        if (left > 0) {
            --left;
            throw makeDbError(dberr::Timeout);
        }
    }

    class Slow : public Database {
    public:
        Slow(SlowOpener& owner, std::unique_ptr<Database> real)
            : owner_(owner), real_(std::move(real)) {}
        std::optional<Row> firstRow(const QString& text, const QVariantList& params) override {
            ++owner_.queries;
            timeOut(owner_.queryTimeouts);
            return real_->firstRow(text, params);
        }
        bool updateFirstRow(const QString& table, const Assignments& values) override {
            return real_->updateFirstRow(table, values);
        }
        bool hasColumn(const QString& table, const QString& column) override {
            return real_->hasColumn(table, column);
        }
        bool isOpen() const override { return real_->isOpen(); }
        void close() override { real_->close(); }

    private:
        SlowOpener& owner_;
        std::unique_ptr<Database> real_;
    };

    std::unique_ptr<DatabaseOpener> real_;
};

// Puts a SlowOpener in front of a real opener that gives up on locks at once.
inline SlowOpener& installSlowOpener(FakePlatform& fake) {
    using namespace std::chrono_literals;
    auto slow = std::make_unique<SlowOpener>(makeSqlDatabaseOpener(fake.clock, 100ms, 2s));
    SlowOpener& installed = *slow;
    fake.databases = std::move(slow);
    return installed;
}
