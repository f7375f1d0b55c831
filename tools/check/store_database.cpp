/*
 * Checks the store database route. It finds the store's Access file, opens it and reads the master
 * row for the store's number. That number is then used to read the store variables that decide
 * whether the store server and the web authentication servers are tried. Each result goes to the
 * sink as soon as it is known. tryServer opens and closes one connection per login and turns a
 * DbError into a failed result. A missing Access file fails only for a layout in kStorePatterns
 * and is otherwise skipped, and a failure to open it ends the check before any server is tried.
 */
#include "check/store_database.h"

#include "content/settings_store.h"
#include "platform/database.h"
#include "storedb/bootstrap.h"
#include "storedb/network.h"
#include "storedb/secrets.h"
#include "storedb/variables.h"
#include "storedb/web_route.h"

namespace check {
namespace {

const QString kName = QStringLiteral("database");

// The layouts whose cards carry the next reservation from the store database.
const QStringList kStorePatterns = {QStringLiteral("M"), QStringLiteral("V")};

const QString kWavepostIni = QStringLiteral("Wavepost/WavepostPro.ini");
const QString kServerSection = QStringLiteral("SQLSERVER");

// One login, tried once; the driver's own words when it fails.
CheckResult tryServer(Platform& p, const QString& what, const QString& address,
                      const QString& catalog, const Login& login) {
    // The connection is closed at once, since only whether it opens counts. Exceptions other than
    // DbError leave this function.
    const QJsonObject extras{{QStringLiteral("server"), address},
                             {QStringLiteral("database"), catalog}};
    try {
        p.databases.openConnection(SqlServerOdbcText(p, address, catalog, login))->close();
        return CheckResult::ok(
            kName,
            QStringLiteral("%1 %2 takes the login (database %3)").arg(what, address, catalog),
            extras);
    } catch (const DbError& error) {
        return CheckResult::failed(
            kName,
            QStringLiteral("%1 %2 does not take the login: %3")
                .arg(what, address, error.description),
            QStringLiteral("check that the server runs and this machine reaches it, and the "
                           "logins in [Secrets] and the template in [Database] of devodiv.ini"),
            extras);
    }
}

} // namespace

void CheckStoreDatabase(Platform& p, const ResultSink& report) {
    const QString pattern = PaternGet(p);
    // Decides only whether a missing Access file is a failure or a skip.
    const bool needed = kStorePatterns.contains(pattern);
    const std::optional<AccessFile> access = StoreAccessFile(p);
    if (!access) {
        const QString none = QStringLiteral("no store database (Ondrel.mdb, Ondrel.accdb) in %1")
                                 .arg(p.locations.frontRoot);
        if (needed)
            report(CheckResult::failed(
                kName,
                QStringLiteral("%1; layout %2 reads the next reservation from it")
                    .arg(none, pattern),
                QStringLiteral("put the store's Access database there")));
        else
            report(CheckResult::skipped(kName, none + QStringLiteral(": not configured")));
        return;
    }

    // session.MdbCon holds the open Access connection that T_HensuGet reads the variables through,
    // so it must open before any server is tried.
    StoreSession session;
    QString memberNo;
    std::shared_ptr<const Row> master;
    try {
        session.MdbCon = p.databases.openFile(access->path, access->password, access->engine);
        master = MasterRead(*session.MdbCon);
        memberNo = MemberNoOf(master);
    } catch (const DbError& error) {
        report(CheckResult::failed(
            kName, QStringLiteral("%1: %2").arg(access->path, error.description),
            QStringLiteral("check the file and [Secrets] AccessPassword of devodiv.ini; its "
                           "管理テーブル needs the store's 会員番号"),
            {{QStringLiteral("path"), access->path}}));
        return;
    }
    report(CheckResult::ok(
        kName, QStringLiteral("%1 opened, store %2").arg(access->path, memberNo),
        {{QStringLiteral("path"), access->path}, {QStringLiteral("store"), memberNo}}));

    // The program asks the variables of the store that issued the card; a store's own cards
    // are the ones that count here.
    const QString server = T_HensuGet(session, memberNo, kStoreServerVariable);
    // The store server is tried only when the variable names one.
    if (NamesStoreServer(server))
        report(tryServer(p, QStringLiteral("store server"), server,
                         ServerCatalogOf(memberNo, master.get()), StoreServerLogin(p)));

    // Only the exact text "1" turns the web route on.
    if (T_HensuGet(session, memberNo, kWebReservationSwitch) == u"1") {
        const QString ini = p.locations.front(kWavepostIni);
        // Both keys fall back to kDefaultWebAddress. ADDRESS2 is added only when it differs, so
        // one address is never tried twice, and a file without either key gives a single try.
        QStringList addresses{
            IniStrGet(ini, kServerSection, QStringLiteral("ADDRESS"), kDefaultWebAddress)};
        if (const QString second =
                IniStrGet(ini, kServerSection, QStringLiteral("ADDRESS2"), kDefaultWebAddress);
            second != addresses.front())
            addresses << second;
        for (const QString& address : addresses)
            report(tryServer(p, QStringLiteral("web authentication server"), address, kAuthDatabase,
                             WebAuthLogin(p)));
    }
}

} // namespace check
