/*
 * Builds and parses the connection text for the store's Access database. MdbConStrGet strips the
 * extension from the given or standard path with FileBaseGet, then tries base.mdb before
 * base.accdb. An .accdb always gets the ACE provider; an .mdb gets ACE only when AccdbCheck finds
 * the marker file, and Jet otherwise. AccessFileOf takes that text apart again into path, password
 * and engine, and StoreAccessFile turns the missing-database failure into an empty result.
 */
#include "storedb/internal/access_connection.h"

#include "platform/database.h"
#include "storedb/secrets.h"

#include <QFileInfo>

namespace {

const QString kStandardFile = QStringLiteral("Ondrel.mdb");
const QString kAccdbMarker = QStringLiteral("Ondrel.accdb");

const QString kDataSource = QStringLiteral("Data Source=");
const QString kAceProvider = QStringLiteral("Provider=Microsoft.ACE.OLEDB.12.0;") + kDataSource;
const QString kJetProvider = QStringLiteral("Provider=Microsoft.JET.OLEDB.4.0;") + kDataSource;
const QString kSecurity = QStringLiteral(";Persist Security Info=False");
const QString kPasswordKey = QStringLiteral(";Jet OLEDB:Database Password=");
const QString kMdb = QStringLiteral(".mdb");
const QString kAccdb = QStringLiteral(".accdb");

const QString kAccessMissingSource = QStringLiteral("接続エラー");
const QString kAccessMissingText = QStringLiteral(
    "Accessデータベースが存在しません。アプリケーションを再インストールしてください。");

constexpr int kInvalidArgument = 5;
const QString kInvalidArgumentText =
    QStringLiteral("プロシージャの呼び出し、または引数が不正です。");

// The layout is the provider (ending in "Data Source="), the file, the security part, the password
// key, the password and a closing ";". AccessFileOf relies on exactly this order, so a change here
// must be made there too.
QString connectionText(const QString& provider, const QString& file, const QString& password) {
    return provider + file + kSecurity + kPasswordKey + password + u';';
}

} // namespace

QString MdbConStrGet(const Platform& p, const QString& path) {
    // Only the base is kept, so a path given as x.accdb still finds x.mdb first; a path without
    // any dot throws DbError 5 from FileBaseGet.
    const QString base = FileBaseGet(path.isEmpty() ? p.locations.front(kStandardFile) : path);
    const QString password = AccessPassword(p);
    // An .mdb is read by ACE when the marker is present, since that engine reads .mdb files too.
    if (QFileInfo::exists(base + kMdb))
        return connectionText(AccdbCheck(p) ? kAceProvider : kJetProvider, base + kMdb, password);
    if (QFileInfo::exists(base + kAccdb))
        return connectionText(kAceProvider, base + kAccdb, password);
    throw DbError{kAccessMissingNumber, kAccessMissingText, kAccessMissingSource};
}

QString FileBaseGet(const QString& path) {
    // The cut is at the last dot anywhere in the path: "dir/Ondrel.mdb" gives "dir/Ondrel".
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0)
        throw DbError{kInvalidArgument, kInvalidArgumentText};
    return path.first(dot);
}

bool AccdbCheck(const Platform& p) {
    return QFileInfo::exists(p.locations.front(kAccdbMarker));
}

AccessFile AccessFileOf(const QString& connectionText) {
    // For "...Data Source=C:/f/Ondrel.mdb;Persist Security Info=False;Jet OLEDB:Database
    // Password=pw;" the path is C:/f/Ondrel.mdb, and the password begins after the key found past
    // pathEnd and stops before the final character, giving "pw".
    const qsizetype pathStart = connectionText.indexOf(kDataSource) + kDataSource.size();
    const qsizetype pathEnd = connectionText.indexOf(kSecurity, pathStart);
    const qsizetype passwordStart =
        connectionText.indexOf(kPasswordKey, pathEnd) + kPasswordKey.size();
    // The password runs to the closing ";", so it may hold ";" itself.
    return {connectionText.sliced(pathStart, pathEnd - pathStart),
            connectionText.sliced(passwordStart, connectionText.size() - 1 - passwordStart),
            connectionText.startsWith(kJetProvider) ? AccessEngine::Jet : AccessEngine::Ace};
}

std::optional<AccessFile> StoreAccessFile(const Platform& p) {
    try {
        return AccessFileOf(MdbConStrGet(p, {}));
    } catch (const DbError& e) {
        // Only 60001, the absent database, means there is no Access file; every other DbError goes
        // on to the caller.
        if (e.number == kAccessMissingNumber)
            return std::nullopt;
        throw;
    }
}
