#pragma once
// devodiv-check run on a front folder with a local store naming the simulated card
// reader/writer, and a program folder with the shipped settings, and what it printed.

#include "cardsim_run.h"
#include "harness.h"
#include "local_store.h"
#include "web_stand_ins.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

struct CheckOutput {
    int status = -1;
    QString out;
    QString err;

    // The line of the first check of that name that did not come out "ok".
    QString notOk(const QString& name) const {
        for (const QString& line : out.split(u'\n'))
            if (!line.startsWith(QStringLiteral("ok ")) && line.mid(6).startsWith(name + u' '))
                return line;
        return {};
    }
    QString line(const QString& name) const {
        for (const QString& line : out.split(u'\n'))
            if (line.mid(6).startsWith(name + u' '))
                return line;
        return {};
    }
};

class CheckTool : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.ready());
        QFile::copy(QStringLiteral(DEVODIV_SOURCE_DIR "/devodiv.ini"), program(u"devodiv.ini"));
        QFile::copy(QStringLiteral(DEVODIV_SOURCE_DIR "/clients.ini"), program(u"clients.ini"));
        QFile::setPermissions(program(u"devodiv.ini"), QFile::ReadOwner | QFile::WriteOwner);
        store.exec("INSERT INTO devodiv_kanri_TBL (com_port, patern) VALUES (?, 'E')",
                   {sim.link()});
    }

    QString program(QStringView name) const {
        return programFolder.path() + u'/' + name.toString();
    }

    void writeProgramFile(QStringView name, const QByteArray& text) const {
        QFile file(program(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // devodiv-check on this fixture's folders, run by `wrapper` when one is given (setpriv).
    void startCheck(QProcess& process, const QStringList& arguments,
                    const QStringList& wrapper = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DEVODIV_FRONT_ROOT"), store.frontRoot());
        env.insert(QStringLiteral("DEVODIV_HOME"), programFolder.path());
        process.setProcessEnvironment(env);
        const QStringList command =
            wrapper + QStringList{QStringLiteral(DEVODIV_CHECK)} + arguments;
        process.start(command.front(), command.mid(1));
        process.waitForStarted();
    }

    CheckOutput check(const QStringList& arguments = {}, const QStringList& wrapper = {}) const {
        QProcess process;
        startCheck(process, arguments, wrapper);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return {};
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    CardSimRun sim;
    LocalStore store;
    QTemporaryDir programFolder;
};

// The store database of the front folder, naming `server` as the store's own SQL Server.
inline void makeStoreNamingServer(const QString& frontRoot, const QString& server) {
    const QString storeNo = QStringLiteral("0000123456");
    WebStandIns::makeDatabase(
        frontRoot + QStringLiteral("/Ondrel.mdb"),
        {QStringLiteral("INSERT INTO 管理テーブル (会員番号) VALUES ('%1')").arg(storeNo),
         QStringLiteral("INSERT INTO 変数テーブル VALUES ('%1', '00004', '%2')")
             .arg(storeNo, server)});
}
