#pragma once
// The logins of the store databases and the ODBC form of a SQL Server connection. They are
// settings of devodiv.ini in the program folder, so that no password is part of the
// program: a password never goes to Err.log, a box or standard error; a line that would
// carry one carries kPasswordMask.

#include "platform/platform.h"

#include <QString>
#include <chrono>

struct Login {
    QString user;
    QString password;
};

inline const QString kPasswordMask = QStringLiteral("****");

// The password of the Access store database ([Secrets] AccessPassword).
QString AccessPassword(const Platform& p);
// The login of the store's own SQL Server ([Secrets] StoreServerUser, StoreServerPassword).
Login StoreServerLogin(const Platform& p);
// The login of the web authentication database ([Secrets] WebAuthUser, WebAuthPassword).
Login WebAuthLogin(const Platform& p);
// The login of the store's web database ([Secrets] WebStoreUser, WebStorePassword).
Login WebStoreLogin(const Platform& p);

// The text with every password of the settings replaced by kPasswordMask, for records that
// repeat what the program showed (a driver's message may quote its connection text).
QString MaskPasswords(const Locations& locations, QString text);

// The ODBC connection text of a SQL Server database, from the template [Database]
// SqlServerOdbc with {address} (as the store gives it), {server} (the address as drivers
// take it, DriverServerText), {catalog}, {user} and {password} filled in. A value that
// could end its attribute early (";", braces, blanks at its ends) is braced, so a server
// address read from a database cannot add attributes of its own.
QString SqlServerOdbcText(const Platform& p, const QString& address, const QString& catalog,
                          const Login& login);

// How long a statement on a store database may run ([Database] QueryTimeout, in seconds):
// kQueryTimeout when unset or not a whole number from 1 to kLongestQueryTimeout, so that no
// setting leaves a statement unbounded.
inline constexpr std::chrono::seconds kLongestQueryTimeout{600};
std::chrono::seconds QueryTimeout(const Locations& locations);
