#pragma once
// A SQL Server stand-in for one test (tests/fixtures/tds_stand_in.py): it speaks the server's
// wire protocol, so the real FreeTDS driver is what the test exercises. It answers from a
// script (logins, databases, tables, answers; the script's header describes it) and notes
// every request it received, which the test reads back. Each test listens on a loopback
// address of its own (127.0.0.x), so test programs can run side by side on port 1433.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <initializer_list>
#include <utility>

class TdsStandIn {
public:
    static constexpr int kServerPort = 1433;

    struct Listen {
        QString address;
        int port = kServerPort;
        // A named instance: the stand-in also answers the browser's query for it on UDP 1434.
        QString instance = {};
    };

    TdsStandIn(const Listen& listen, const QJsonObject& script) {
        QFile file(path("script.json"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << "cannot write the stand-in's script";
        file.write(QJsonDocument(script).toJson());
        file.close();
        QStringList arguments{QStringLiteral(DEVODIV_SOURCE_DIR "/tests/fixtures/tds_stand_in.py"),
                              QStringLiteral("--address"), listen.address, QStringLiteral("--port"),
                              QString::number(listen.port)};
        if (!listen.instance.isEmpty())
            arguments << QStringLiteral("--instance") << listen.instance;
        arguments << path("script.json") << path("requests.jsonl");
        process_.start(QStringLiteral("python3"), arguments);
        ready_ = waitForReady();
        EXPECT_TRUE(ready_) << "the stand-in did not start on " << listen.address.toStdString()
                            << ": " << process_.readAllStandardError().toStdString();
    }

    ~TdsStandIn() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(1000);
    }

    TdsStandIn(const TdsStandIn&) = delete;
    TdsStandIn& operator=(const TdsStandIn&) = delete;

    bool ready() const { return ready_; }

    // Every request so far, in order of arrival.
    QList<QJsonObject> requests() const {
        QList<QJsonObject> entries;
        QFile log(path("requests.jsonl"));
        if (log.open(QIODevice::ReadOnly))
            for (const QByteArray& line : log.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    entries << QJsonDocument::fromJson(line).object();
        return entries;
    }

    // The requests of one kind: "login", "batch", "rpc", "attention", "browser".
    QList<QJsonObject> requests(const QString& kind) const {
        QList<QJsonObject> entries;
        for (const QJsonObject& entry : requests())
            if (entry.value(QStringLiteral("kind")).toString() == kind)
                entries << entry;
        return entries;
    }

    // The log as it was written, to show that nothing in it holds a secret.
    QByteArray logText() const {
        QFile log(path("requests.jsonl"));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    // A script whose one login is sa with the password, to the one database; `more` adds
    // tables, answers and stalls.
    static QJsonObject script(const QString& password, QJsonObject more = {},
                              const QString& database = QStringLiteral("ondrelSQL")) {
        more.insert(QStringLiteral("logins"), QJsonObject{{QStringLiteral("sa"), password}});
        more.insert(QStringLiteral("databases"), QJsonArray{database});
        return more;
    }

    // The FreeTDS connection text of sa; `server` is the Server value, with any attributes
    // after it.
    static QString freeTds(const QString& server, const QString& password,
                           const QString& database = QStringLiteral("ondrelSQL")) {
        return QStringLiteral("DRIVER=FreeTDS;Server=%1;Database=%2;UID=sa;PWD=%3;"
                              "TDS_Version=7.3;ClientCharset=UTF-8")
            .arg(server, database, password);
    }

    // The rows of a script's table or answer. A braced list holding one QJsonArray is taken
    // by some compilers for a copy of that array, so rows are built here.
    static QJsonArray rows(std::initializer_list<QJsonArray> list) {
        QJsonArray all;
        for (const QJsonArray& row : list)
            all.append(row);
        return all;
    }

    // The column list of a script's table or answer: name and type in order.
    static QJsonArray columns(std::initializer_list<std::pair<QString, QString>> named) {
        QJsonArray list;
        for (const auto& [name, type] : named)
            list.append(
                QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("type"), type}});
        return list;
    }

private:
    QString path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }

    // The stand-in says "ready" once it listens; the interpreter's start takes a moment.
    bool waitForReady() {
        constexpr std::chrono::seconds kStartLimit{5};
        const QDeadlineTimer deadline(kStartLimit);
        QByteArray said;
        while (!said.contains("ready\n")) {
            if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
                return false;
            process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
            said += process_.readAllStandardOutput();
        }
        return true;
    }

    QTemporaryDir dir_;
    QProcess process_;
    bool ready_ = false;
};
