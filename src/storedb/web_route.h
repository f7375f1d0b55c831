#pragma once
// The store's web-hosted database. Its address is known only to the authentication
// server: the route asks it which server and database belong to the store (by the store's
// member number), checks that the server answers on the database port, and opens WebCon
// there with the store login.

#include "platform/platform.h"
#include "storedb/secrets.h"
#include "storedb/store_session.h"

#include <QString>
#include <cstdint>
#include <memory>

enum class WebLogin : int16_t { Opened = 0, Failed = -1, NotTried = 1 };

// Reads the network settings, dials up where the store needs it, finds the store's
// database and opens WebCon on it. True when WebCon is open, WebServerName and WebDbName
// then naming the database. Every failure is logged here.
bool WEBConnect(StoreSession& s, Platform& p);

// The authentication server's database, which names each store's server and database.
inline const QString kAuthDatabase = QStringLiteral("認証");

// Asks the authentication server (the primary address, else the secondary) for the store's
// server and database, and probes that server. True when both were found and the server
// answers; the outputs are empty otherwise. A store under emergency stop gets false
// without any server being asked.
bool LoginCheck_New(StoreSession& s, Platform& p, QString& serverName, QString& dbName);

// Opens a new WebCon on the database at the address with the login; a failure is logged
// without a box. The client group HALCYON is never connected.
WebLogin WEBSqlConnect(StoreSession& s, Platform& p, const QString& address, const Login& login,
                       const QString& database);

// Whether the table has the column, asked of the connection that holds the table (kind
// empty: the store database; "WEB": WebCon). Only a schema that was read and lacks the
// column says no: when it cannot be read the answer is yes, so the caller's own query runs
// and reports what is wrong.
bool Feild_check(const StoreSession& s, const QString& table, const QString& column,
                 const QString& kind);

// The connection a query runs on; one that was never opened fails as a closed one (3704).
Database& OpenedConnection(const std::shared_ptr<Database>& connection);
