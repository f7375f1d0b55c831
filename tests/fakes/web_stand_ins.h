#pragma once
// Folders of a temporary directory for the web route: a program folder whose devodiv.ini
// holds test logins and an ODBC template reaching SQLite stand-ins of the web servers (one
// file per server address, through the SQLite ODBC driver; a server without a file refuses
// the login), a front folder with the network settings, the store database, and Err.log
// read back.

#include "platform/cp932.h"
#include "platform/database.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>

class WebStandIns {
public:
    static inline const QString kAuthPassword = QStringLiteral("auth-Hq3TzW8nLc2RvB6y");
    static inline const QString kStorePassword = QStringLiteral("store-Lm8PwK2xTd5NbR7v");

    WebStandIns() {
        // The SQLite ODBC driver turns the texts it is given into the C library's multibyte
        // form: Japanese table and column names need a UTF-8 locale to survive.
        std::setlocale(LC_CTYPE, "C.UTF-8");
        QDir root(dir_.path());
        for (const char* folder : {"program", "front/Wavepost", "web"})
            root.mkpath(QString::fromLatin1(folder));
        // The catalog goes into an attribute the driver ignores, so the texts show it.
        writeIni(programFolder() + QStringLiteral("/devodiv.ini"),
                 QStringLiteral("[Secrets]\nWebAuthUser=NinsyoID\nWebAuthPassword=%1\n"
                                "WebStoreUser=TenpoLoginID\nWebStorePassword=%2\n[Database]\n"
                                "SqlServerOdbc=DRIVER=SQLite3;Database=%3/{address}.sqlite;"
                                "NoCreat=1;Catalog={catalog};UID={user};PWD={password}\n")
                     .arg(kAuthPassword, kStorePassword, webFolder()));
        setTcpCounter(QStringLiteral("1"));
    }

    QString programFolder() const { return dir_.path() + QStringLiteral("/program"); }
    QString frontRoot() const { return dir_.path() + QStringLiteral("/front"); }
    QString webFolder() const { return dir_.path() + QStringLiteral("/web"); }

    static void writeIni(const QString& path, const QString& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(cp932::encode(QString(text).replace(u'\n', QStringLiteral("\r\n"))));
    }

    void setNetwork(const QString& address1, const QString& address2, int conKind = 0) const {
        writeIni(frontRoot() + QStringLiteral("/Wavepost/WavepostPro.ini"),
                 QStringLiteral("[Network]\nConKind=%1\nConDial=店舗回線\n[SQLSERVER]\n"
                                "ADDRESS=%2\nADDRESS2=%3\n")
                     .arg(conKind)
                     .arg(address1, address2));
    }

    void setTcpCounter(const QString& count) const {
        writeIni(programFolder() + QStringLiteral("/Ondrel2.ini"),
                 QStringLiteral("[TCPCONNECT]\nTcpCounter=%1\n").arg(count));
    }

    // A new SQLite file made from schema/store.sql, with the statements run on it.
    static void makeDatabase(const QString& path, const QStringList& statements) {
        QFile::remove(path);
        static int serial = 0;
        const QString name = QStringLiteral("web-stand-in-%1").arg(++serial);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            for (const QString& statement : schema() + statements) {
                QSqlQuery query(db);
                EXPECT_TRUE(query.exec(statement))
                    << statement.toStdString() << ": " << query.lastError().text().toStdString();
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

    QString serverFile(const QString& address) const {
        return webFolder() + u'/' + address + QStringLiteral(".sqlite");
    }
    void makeServer(const QString& address, const QStringList& statements) const {
        makeDatabase(serverFile(address), statements);
    }
    // The store database in the front folder, as the bootstrap would have opened it.
    std::shared_ptr<Database> openStore(DatabaseOpener& opener,
                                        const QStringList& statements) const {
        const QString path = frontRoot() + QStringLiteral("/Ondrel.mdb");
        makeDatabase(path, statements);
        return opener.openFile(path);
    }

    QByteArray logBytes() const {
        QFile log(programFolder() + QStringLiteral("/Err.log"));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }
    // The entries of Err.log without their date and time.
    QStringList logLines() const {
        QStringList lines;
        for (const QString& line : cp932::decode(logBytes()).split(QStringLiteral("\r\n")))
            if (!line.isEmpty())
                lines << line.mid(line.indexOf(QStringLiteral(" - ")) + 3);
        return lines;
    }

private:
    static QStringList schema() {
        QFile file(QStringLiteral(DEVODIV_SOURCE_DIR "/schema/store.sql"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << "schema/store.sql is not readable";
        QStringList code;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n'))
            code << line.left(line.indexOf(QStringLiteral("--")));
        QStringList statements;
        for (const QString& statement : code.join(u'\n').split(u';'))
            if (!statement.trimmed().isEmpty())
                statements << statement;
        return statements;
    }

    QTemporaryDir dir_;
};

// The real opener, noting every connection text it is given.
class RecordingOpener : public DatabaseOpener {
public:
    explicit RecordingOpener(std::unique_ptr<DatabaseOpener> real) : real_(std::move(real)) {}
    std::unique_ptr<Database> openFile(const QString& path, const QString& password,
                                       AccessEngine engine) override {
        return real_->openFile(path, password, engine);
    }
    std::unique_ptr<Database> openConnection(const QString& connectionText) override {
        texts << connectionText;
        return real_->openConnection(connectionText);
    }
    QStringList texts;

private:
    std::unique_ptr<DatabaseOpener> real_;
};
