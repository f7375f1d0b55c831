#include "storedb/internal/server_connection.h"

#include "storedb/bootstrap.h"
#include "storedb/err_log.h"
#include "storedb/internal/client_table.h"
#include "storedb/secrets.h"
#include "storedb/variables.h"

namespace {

const QString kRoutine = QStringLiteral("MsdeConnect");

// The stores of this group keep their database on the server under the name in column
// 店舗切替FLG of their management record; every other store's is ondrelSQL.
const QString kCatalogGroup = QStringLiteral("0000667");
const QString kCatalogColumn = QStringLiteral("店舗切替FLG");
const QString kDefaultCatalog = QStringLiteral("ondrelSQL");

// A server value that names no server to connect to: the store goes on with the values of
// its Access database.
const QString kNoServer = QStringLiteral("SVDB");
const QString kNoServerText =
    QStringLiteral("店舗サーバ SVDB には接続しません。Accessデータベースの値を使います。");

// A failure of a step is logged and the step run once more; from then on nothing is caught
// here, so a second failure reaches the caller. Time-outs are retried first.
class Steps {
public:
    explicit Steps(Platform& p) : p_(p) {}

    template <class Step> void run(Step step) {
        if (!catching_) {
            step();
            return;
        }
        try {
            RetryTimeouts(step, [] {});
        } catch (const DbError& e) {
            ErrLogWrite(p_, RoutineFailure(kRoutine, e.description), LogDisplay::ShowBox);
            catching_ = false;
            step();
        }
    }

private:
    Platform& p_;
    bool catching_ = true;
};

} // namespace

bool NamesStoreServer(const QString& serverValue) {
    return !serverValue.isEmpty() && serverValue != kNoServer;
}

QString ServerCatalogOf(const QString& storeMemberNo, const Row* master) {
    if (!storeMemberNo.startsWith(kCatalogGroup) || !master)
        return kDefaultCatalog;
    // A record without the column names no database of its own.
    QString name;
    try {
        name = NullTrimGet(master->value(kCatalogColumn));
    } catch (const DbError&) {
    }
    return name.trimmed().isEmpty() ? kDefaultCatalog : name;
}

void MsdeConnect(StoreSession& s, Platform& p, const QString& issuingStoreNo) {
    // Neither of these two fails: a variable that cannot be read is an unset one.
    s.ClientTag = ClientTagGet(s, p, issuingStoreNo);
    s.StoreServer = T_HensuGet(s, issuingStoreNo, kStoreServerVariable);
    if (s.StoreServer.isEmpty())
        return;
    s.SvrCon.reset();
    if (!NamesStoreServer(s.StoreServer)) {
        ErrLogWrite(p, RoutineFailure(kRoutine, kNoServerText), LogDisplay::LogOnly);
        s.StoreServer.clear();
        return;
    }
    Steps steps(p);
    steps.run([&] {
        s.CatalogName = ServerCatalogOf(s.StoreMemberNo, s.MasterRs.get());
        const QString text =
            SqlServerOdbcText(p, s.StoreServer, s.CatalogName, StoreServerLogin(p));
        s.SvrCon = p.databases.openConnection(text);
    });
    steps.run([&] { s.MasterRs = MasterRead(Opened(s.SvrCon)); });
    steps.run([&] { s.StoreMemberNo = MemberNoOf(s.MasterRs); });
}

QString NullTrimGet(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    const QString text = value.toString();
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.sliced(begin, end - begin);
}
