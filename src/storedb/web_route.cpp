#include "storedb/web_route.h"

#include "storedb/err_log.h"
#include "storedb/network.h"

#include <QStringList>
#include <optional>

namespace {

const QString kKestrel = QStringLiteral("KESTREL");
const QString kHalcyon = QStringLiteral("HALCYON");

// The window every route call comes from; its name goes into a failure line of KESTREL.
const QString kCallerWindowName = QStringLiteral("MainForm");

const QString kNotConnectedText = QStringLiteral("接続できませんでした");
const QString kNotConnectedTitle = QStringLiteral("確認メッセージ");
const QString kWebConnectTag = QStringLiteral("(WEBConnect):");
const QString kNoRouteFound = QStringLiteral("LoginCheck_Newで失敗しました。");
const QString kStoreLoginFailed = QStringLiteral("WEBSqlConnectで失敗しました。");
const QString kFieldSeparator = QStringLiteral("：");

// Stores whose primary authentication address is used without being probed.
const QStringList kProbeExemptStores = {QStringLiteral("0000271946"), QStringLiteral("0000390517")};

const QString kRouteQuery =
    QStringLiteral("select  サーバ名, DB名 from T_DB管理,T_サーバ管理 WHERE 店舗コード=? AND "
                   "T_DB管理.サーバID=T_サーバ管理.サーバID");
const QString kServerNameColumn = QStringLiteral("サーバ名");
const QString kDbNameColumn = QStringLiteral("DB名");

const QString kManagementTable = QStringLiteral("管理テーブル");
const QString kEmergencyColumn = QStringLiteral("緊急停止");
const QString kEmergencyQuery = QStringLiteral("SELECT 緊急停止 from 管理テーブル");

const QString kWebKind = QStringLiteral("WEB");
// Tables of the local file, whatever kind the caller names.
const QStringList kLocalFileTables = {
    QStringLiteral("devodiv_kanri_TBL"), QStringLiteral("顧客マスタ_基本検索"),
    QStringLiteral("顧客マスタ_応用検索"), QStringLiteral("顧客マスタ_temp")};

// The store database proper: the store's SQL Server where it has one, else its file.
const std::shared_ptr<Database>& StoreConnection(const StoreSession& s) {
    return s.StoreServer.isEmpty() ? s.MdbCon : s.SvrCon;
}

const std::shared_ptr<Database>* ConnectionFor(const StoreSession& s, const QString& table,
                                               const QString& kind) {
    if (kLocalFileTables.contains(table))
        return &s.MdbCon;
    if (kind.isEmpty())
        return &StoreConnection(s);
    if (kind == kWebKind)
        return &s.WebCon;
    return nullptr;
}

// The flag stops the route when it is "1", whether the column holds text or a number.
bool EmergencyStopped(const StoreSession& s) {
    const std::optional<Row> row =
        OpenedConnection(StoreConnection(s)).firstRow(kEmergencyQuery, {});
    if (!row || row->isNull(kEmergencyColumn))
        return false;
    const QVariant flag = row->value(kEmergencyColumn);
    if (flag.userType() == QMetaType::QString)
        return flag.toString() == u"1";
    bool isNumber = false;
    return flag.toDouble(&isNumber) == 1.0 && isNumber;
}

// The route search's handling of a failure that its callees let through: the first is
// logged (its description, then its source) and the failed step runs once more; from then
// on failures pass on to WEBConnect.
class SecondChance {
public:
    explicit SecondChance(Platform& p) : p_(p) {}

    template <typename Step> auto run(Step step) -> decltype(step()) {
        if (!catching_)
            return step();
        try {
            return step();
        } catch (const DbError& error) {
            catching_ = false;
            const QString routine = QStringLiteral("LoginCheck_New");
            ErrLogWrite(p_, RoutineFailure(routine, error.description), LogDisplay::ShowBox);
            // A failure raised by the program itself has no source: it is the program's.
            const QString source = error.source.isEmpty() ? kExecutableName : error.source;
            ErrLogWrite(p_, RoutineFailure(routine, source), LogDisplay::ShowBox);
            return step();
        }
    }

private:
    Platform& p_;
    bool catching_ = true;
};

} // namespace

bool WEBConnect(StoreSession& s, Platform& p) {
    try {
        s.DialObject = p.newDialUp();
        Init(s, p);
        if (DialSet(s, p)) {
            p.view.messageBox(kNotConnectedText, kNotConnectedTitle, BoxIcon::Error);
            return false;
        }
        s.WebServerName.clear();
        s.WebDbName.clear();
        LoginCheck_New(s, p, s.WebServerName, s.WebDbName);
        if (s.WebServerName.isEmpty() || s.WebDbName.isEmpty()) {
            if (s.ClientTag == kKestrel)
                ErrLogWrite(p,
                            kWebConnectTag + kNoRouteFound + s.WebServerName + kFieldSeparator +
                                s.WebDbName + kFieldSeparator + kCallerWindowName,
                            LogDisplay::LogOnly);
            return false;
        }
        const Login login = WebStoreLogin(p);
        if (WEBSqlConnect(s, p, s.WebServerName, login, s.WebDbName) == WebLogin::Opened)
            return true;
        if (s.ClientTag == kKestrel)
            ErrLogWrite(p,
                        kWebConnectTag + kStoreLoginFailed + s.WebServerName + kFieldSeparator +
                            login.user + kFieldSeparator + kPasswordMask + kFieldSeparator +
                            s.WebDbName,
                        LogDisplay::LogOnly);
        s.WebServerName.clear();
        s.WebDbName.clear();
        return false;
    } catch (const DbError& error) {
        ErrLogWrite(p, kWebConnectTag + error.description, LogDisplay::ShowBox);
        return false;
    }
}

bool LoginCheck_New(StoreSession& s, Platform& p, QString& serverName, QString& dbName) {
    serverName.clear();
    dbName.clear();
    SecondChance failures(p);
    if (Feild_check(s, kManagementTable, kEmergencyColumn, {}) &&
        failures.run([&] { return EmergencyStopped(s); }))
        return false;

    const Login login = WebAuthLogin(p);
    bool found = false;
    // Whether the address took the login: then its answer, rows or none, ends the search.
    const auto searchAt = [&](const QString& address) {
        if (WEBSqlConnect(s, p, address, login, kAuthDatabase) != WebLogin::Opened)
            return false;
        const std::optional<Row> route = failures.run(
            [&] { return OpenedConnection(s.WebCon).firstRow(kRouteQuery, {s.StoreMemberNo}); });
        if (route)
            failures.run([&] {
                serverName = route->text(kServerNameColumn);
                dbName = route->text(kDbNameColumn);
                found = true;
            });
        return true;
    };
    const bool primaryAnswers =
        kProbeExemptStores.contains(s.StoreMemberNo) || LocalTcpConnect(p, s.WebAddress1);
    if (!(primaryAnswers && searchAt(s.WebAddress1)) && s.WebAddress2 != s.WebAddress1 &&
        LocalTcpConnect(p, s.WebAddress2))
        searchAt(s.WebAddress2);

    if (found && !LocalTcpConnect(p, serverName)) {
        serverName.clear();
        dbName.clear();
        found = false;
    }
    return found;
}

WebLogin WEBSqlConnect(StoreSession& s, Platform& p, const QString& address, const Login& login,
                       const QString& database) {
    if (s.ClientTag == kHalcyon)
        return WebLogin::NotTried;
    // The connection it held goes, whether or not the new one opens.
    s.WebCon.reset();
    try {
        s.WebCon = p.databases.openConnection(SqlServerOdbcText(p, address, database, login));
        return WebLogin::Opened;
    } catch (const DbError& error) {
        ErrLogWrite(p, RoutineFailure(QStringLiteral("WEBSqlConnect"), error.description),
                    LogDisplay::LogOnly);
        return WebLogin::Failed;
    }
}

bool Feild_check(const StoreSession& s, const QString& table, const QString& column,
                 const QString& kind) {
    const std::shared_ptr<Database>* connection = ConnectionFor(s, table, kind);
    if (!connection || !*connection)
        return true;
    try {
        return (*connection)->hasColumn(table, column);
    } catch (const DbError&) {
        return true;
    }
}

Database& OpenedConnection(const std::shared_ptr<Database>& connection) {
    if (!connection)
        throw makeDbError(dberr::ObjectClosed);
    return *connection;
}
