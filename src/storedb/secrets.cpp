/*
 * Reads the store logins, the query time-out and the ODBC template from devodiv.ini in the program
 * folder, and an unset key reads as empty throughout. The login helpers pair a [Secrets] user key
 * with its password key. MaskPasswords scrubs the values of those same password keys, and
 * SqlServerOdbcText fills the configured or built-in template in one scan.
 */
#include "storedb/secrets.h"

#include "platform/database.h"
#include "platform/private_profile.h"
#include "storedb/internal/server_address.h"

#include <QRegularExpression>

namespace {

const QString kSettingsFile = QStringLiteral("devodiv.ini");
const QString kSecrets = QStringLiteral("Secrets");
const QString kDatabase = QStringLiteral("Database");
const QString kSqlServerOdbc = QStringLiteral("SqlServerOdbc");

// FreeTDS, which reads a port ("host,port") or a named instance ("host\instance", found
// through the server's instance lookup on UDP 1434) from the server text. Japanese texts
// travel as UTF-8.
const QString kDefaultSqlServerOdbc =
    QStringLiteral("DRIVER=FreeTDS;Server={server};Database={catalog};UID={user};"
                   "PWD={password};TDS_Version=7.3;ClientCharset=UTF-8");

QString setting(const Locations& locations, const QString& section, const QString& key) {
    return profile::readString(locations.program(kSettingsFile), section, key, {});
}

QString setting(const Platform& p, const QString& section, const QString& key) {
    return setting(p.locations, section, key);
}

Login login(const Platform& p, const QString& userKey, const QString& passwordKey) {
    return {setting(p, kSecrets, userKey), setting(p, kSecrets, passwordKey)};
}

// These are the keys MaskPasswords scrubs, so a new password setting must be listed here or it can
// reach a log line unmasked.
const QString kPasswordKeys[] = {
    QStringLiteral("AccessPassword"), QStringLiteral("StoreServerPassword"),
    QStringLiteral("WebAuthPassword"), QStringLiteral("WebStorePassword")};

} // namespace

QString AccessPassword(const Platform& p) {
    return setting(p, kSecrets, QStringLiteral("AccessPassword"));
}

Login StoreServerLogin(const Platform& p) {
    return login(p, QStringLiteral("StoreServerUser"), QStringLiteral("StoreServerPassword"));
}

Login WebAuthLogin(const Platform& p) {
    return login(p, QStringLiteral("WebAuthUser"), QStringLiteral("WebAuthPassword"));
}

Login WebStoreLogin(const Platform& p) {
    return login(p, QStringLiteral("WebStoreUser"), QStringLiteral("WebStorePassword"));
}

QString MaskPasswords(const Locations& locations, QString text) {
    // An unset password is skipped, so an empty text is never replaced. With StoreServerPassword
    // set to abc, "PWD=abc" becomes "PWD=" followed by kPasswordMask.
    for (const QString& key : kPasswordKeys)
        if (const QString password = setting(locations, kSecrets, key); !password.isEmpty())
            text.replace(password, kPasswordMask);
    return text;
}

std::chrono::seconds QueryTimeout(const Locations& locations) {
    bool isNumber = false;
    const int seconds =
        setting(locations, kDatabase, QStringLiteral("QueryTimeout")).toInt(&isNumber);
    // "30" gives 30 s, while "0", "-5", "abc", an empty setting or anything above
    // kLongestQueryTimeout all give kQueryTimeout.
    if (!isNumber || seconds < 1 || seconds > kLongestQueryTimeout.count())
        return kQueryTimeout;
    return std::chrono::seconds(seconds);
}

QString SqlServerOdbcText(const Platform& p, const QString& address, const QString& catalog,
                          const Login& login) {
    // Only the five known names match, so any other braced text in the template is copied
    // literally; being static, the pattern is built once.
    static const QRegularExpression placeholder(
        QStringLiteral("\\{(address|server|catalog|user|password)\\}"));
    const QString configured = setting(p, kDatabase, kSqlServerOdbc);
    const QString pattern = configured.isEmpty() ? kDefaultSqlServerOdbc : configured;
    const auto valueOf = [&](QStringView name) {
        if (name == u"address")
            return address;
        if (name == u"server")
            return DriverServerText(address);
        if (name == u"catalog")
            return catalog;
        // Only user or password can reach here, because the pattern admits no other name.
        return name == u"user" ? login.user : login.password;
    };
    // One pass, so a value that happens to read like a placeholder stays as it is.
    QString text;
    qsizetype pos = 0;
    // Each round copies the text before the match and then the filled value; the tail after the
    // last match is added on return.
    for (const QRegularExpressionMatch& m : placeholder.globalMatch(pattern)) {
        text += pattern.sliced(pos, m.capturedStart() - pos);
        text += odbcValue(valueOf(m.capturedView(1)));
        pos = m.capturedEnd();
    }
    return text + pattern.sliced(pos);
}
