// devodiv-check's advice, as the account that runs devodiv gets it: the rights that account
// lacks on the local store, the settings and the port, named with what to do about them, a
// removed conffile with the reinstall that brings it back, and each line printed as its check
// ends.

#include "check_fixture.h"
#include "tds_stand_in.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As the superuser, who may do anything with a file, the check runs as the account "nobody",
// outside every group.
QStringList asNobody() {
    if (::geteuid() != 0)
        return {};
    return {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
            QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
            QStringLiteral("--")};
}

class CheckAdvice;

struct Advice {
    const char* name; // the test's name
    std::function<void(const CheckAdvice&)> setUp;
    const char* check;  // the line's check
    const char* detail; // a part of what it found
    const char* fix;    // a part of what to do
};

// The case's name, for gtest's messages.
void PrintTo(const Advice& advice, std::ostream* out) {
    *out << advice.name;
}

class CheckAdvice : public CheckTool, public testing::WithParamInterface<Advice> {
public:
    // The folders open to "nobody", who reads the store and the settings unless a case
    // takes a right away.
    void SetUp() override {
        CheckTool::SetUp();
        for (const QString& folder :
             {store.frontRoot(), store.frontRoot() + QStringLiteral("/devodiv"),
              programFolder.path()})
            ASSERT_EQ(::chmod(qPrintable(folder), 0777), 0);
        ASSERT_EQ(::chmod(qPrintable(store.path()), 0666), 0);
        ASSERT_EQ(::chmod(qPrintable(program(u"devodiv.ini")), 0644), 0);
        ASSERT_EQ(::chmod(qPrintable(program(u"clients.ini")), 0644), 0);
    }

    void setMode(const QString& path, mode_t mode) const {
        ASSERT_EQ(::chmod(qPrintable(path), mode), 0);
    }
    void giveToUsers(const QString& path) const {
        const group* users = ::getgrnam("users");
        ASSERT_NE(users, nullptr);
        ASSERT_EQ(::chown(qPrintable(path), -1, users->gr_gid), 0);
    }
    QString storeFolder() const { return store.frontRoot() + QStringLiteral("/devodiv"); }
    QString storePath() const { return store.path(); }
    QString settingsPath() const { return program(u"devodiv.ini"); }
    QString programFile(QStringView name) const { return program(name); }
    void setComPort(const QString& port) const {
        store.exec("UPDATE devodiv_kanri_TBL SET com_port = ?", {port});
    }
    QString simulatorDevice() const { return QFileInfo(sim.link()).canonicalFilePath(); }
};

const Advice kAdvice[] = {
    {"StoreReadOnly", [](const CheckAdvice& t) { t.setMode(t.storePath(), 0444); }, "store",
     "this account may not write the file", "sudo chmod 660"},
    {"StoreUnreadable", [](const CheckAdvice& t) { t.setMode(t.storePath(), 0000); }, "store",
     "this account may not read the file", "sudo chgrp devodiv"},
    {"StoreFolderReadOnly", [](const CheckAdvice& t) { t.setMode(t.storeFolder(), 0555); }, "store",
     "this account may not make files in the folder", "sudo chmod 2770"},
    {"StoreOfAGroupNotJoined",
     [](const CheckAdvice& t) {
         t.giveToUsers(t.storePath());
         t.setMode(t.storePath(), 0660);
     },
     "store", "group users, mode 0660", "sudo usermod -aG users nobody"},
    {"SettingsOfAGroupNotJoined",
     [](const CheckAdvice& t) {
         t.giveToUsers(t.settingsPath());
         t.setMode(t.settingsPath(), 0640);
     },
     "settings", "devodiv.ini cannot be read by this account (owner root, group users",
     "sudo usermod -aG users nobody) and log in again"},
    {"StoreFolderClosed", [](const CheckAdvice& t) { t.setMode(t.storeFolder(), 0600); }, "store",
     "this account may not enter the folder", "sudo chmod 2770"},
    {"SettingsLinkToARemovedConffile",
     [](const CheckAdvice& t) {
         QFile::remove(t.settingsPath());
         QFile::link(t.settingsPath() + QStringLiteral(".conffile"), t.settingsPath());
     },
     "settings", "devodiv.ini in the program folder leads to",
     "sudo apt install --reinstall -o Dpkg::Options::=--force-confmiss devodiv"},
    {"LogOfAGroupNotJoined",
     [](const CheckAdvice& t) {
         const QString log = t.programFile(u"Err.log");
         QFile(log).open(QIODevice::WriteOnly);
         t.giveToUsers(log);
         t.setMode(log, 0664);
     },
     "log", "group users, mode 0664)", "sudo usermod -aG users nobody"},
    {"PortOfAnotherGroup", [](const CheckAdvice& t) { t.setComPort(t.simulatorDevice()); }, "port",
     "this account may not open", "sudo usermod -aG dialout"},
};

TEST_P(CheckAdvice, ARightTheAccountLacksIsNamedWithWhatToDo) {
    GetParam().setUp(*this);
    const CheckOutput r = check({QStringLiteral("--no-device")}, asNobody());
    EXPECT_EQ(r.status, 1) << r.out.toStdString() << r.err.toStdString();
    const QString line = r.notOk(QString::fromLatin1(GetParam().check));
    EXPECT_TRUE(line.contains(QString::fromUtf8(GetParam().detail))) << r.out.toStdString();
    EXPECT_TRUE(line.contains(QString::fromUtf8(GetParam().fix))) << line.toStdString();
    // A store it may not read is never taken for another program's file.
    EXPECT_FALSE(r.out.contains(QStringLiteral("not the front system's store")));
}

INSTANTIATE_TEST_SUITE_P(Rights, CheckAdvice, testing::ValuesIn(kAdvice),
                         [](const testing::TestParamInfo<Advice>& info) {
                             return std::string(info.param.name);
                         });

// The store server that takes the login and then never answers holds its own line for the
// login's time; every line before it, the store database's own, is out by then.
TEST_F(CheckTool, EachLineIsPrintedAsItsCheckEnds) {
    const QString server = QStringLiteral("127.0.0.79");
    writeProgramFile(u"devodiv.ini",
                     "[Secrets]\nStoreServerUser=sa\nStoreServerPassword=tds-Rk3Wn7\n"
                     "[Database]\nQueryTimeout=1\n");
    const TdsStandIn stallingServer(
        {server},
        QJsonObject{{QStringLiteral("logins"),
                     QJsonObject{{QStringLiteral("sa"), QStringLiteral("tds-Rk3Wn7")}}},
                    {QStringLiteral("databases"), QJsonArray{QStringLiteral("ondrelSQL")}},
                    {QStringLiteral("stall_after_login"), QStringLiteral("silent")}});
    ASSERT_TRUE(stallingServer.ready());
    makeStoreNamingServer(store.frontRoot(), server);

    QProcess process;
    startCheck(process, {QStringLiteral("--no-device")});
    QByteArray printed;
    QElapsedTimer waited;
    waited.start();
    // The Access file's line is the last before the store server's.
    while (!printed.contains("opened, store") && waited.elapsed() < 10000 &&
           process.state() == QProcess::Running) {
        process.waitForReadyRead(200);
        printed += process.readAllStandardOutput();
    }
    EXPECT_TRUE(printed.contains("jobs.jsonl")) << printed.toStdString();
    EXPECT_TRUE(printed.contains("opened, store")) << printed.toStdString();
    EXPECT_EQ(process.state(), QProcess::Running) << "the check ended before its lines were read";
    EXPECT_FALSE(printed.contains("store server")) << printed.toStdString();
    ASSERT_TRUE(process.waitForFinished(30000));
    printed += process.readAllStandardOutput();
    EXPECT_TRUE(printed.contains(
        QStringLiteral("store server %1 does not take the login").arg(server).toUtf8()))
        << printed.toStdString();
}

} // namespace
