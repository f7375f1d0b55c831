#pragma once
// The store database route of the card layouts M and V: the store's Access database in the
// front folder, the store's own SQL Server when its variable 00004 names one, and the web
// authentication servers when its variable 90507 sends the reservations to the web. Each
// connection is tried once, with the program's own logins and time-outs, and nothing is
// written to Err.log. Not configured: skipped. Each line goes to the sink as its connection
// ends: a server that holds a login up holds no line before its own.

#include "check/check_result.h"
#include "platform/platform.h"

namespace check {

void CheckStoreDatabase(Platform& p, const ResultSink& report);

} // namespace check
