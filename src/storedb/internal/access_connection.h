#pragma once
// The store's Access database in the front folder: Ondrel.mdb (Jet) on older installations,
// Ondrel.accdb (Access 2007) on newer ones. The connection text names the file and the
// provider that reads it; the file itself is opened by what it contains.

#include "platform/access_driver.h"
#include "platform/platform.h"
#include "storedb/bootstrap.h"

#include <QString>

// The failure of a store without its Access database.
inline constexpr int kAccessMissingNumber = 60001;

// The connection text of the Access database at `path` (empty: the standard Ondrel.mdb),
// the .mdb file before the .accdb one. Throws DbError 60001 when neither exists.
QString MdbConStrGet(const Platform& p, const QString& path);

// The path without its last dot and what follows; throws DbError 5 when it has no dot.
QString FileBaseGet(const QString& path);

// Whether Ondrel.accdb stands in the front folder: the Access 2007 engine is installed then,
// and it reads the .mdb files too.
bool AccdbCheck(const Platform& p);

// The database file, its password and the engine named by a connection text of
// MdbConStrGet. The engine orders the drivers tried for the file.
AccessFile AccessFileOf(const QString& connectionText);
