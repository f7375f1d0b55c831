#pragma once
// The store database of one run: its connections, which stay open until the process ends,
// what was read to find them, and the network route to the web-hosted one.

#include <QString>
#include <cstdint>
#include <memory>

class Database;
class Row;
class DialUp;

// How the store reaches the internet, as Wavepost's ConKind numbers it: 1 is dial-up, and
// every other value leaves the line to the store (a permanent line).
enum class ConnectionKind : int16_t { PermanentLine = 0, DialUp = 1 };

struct StoreSession {
    std::shared_ptr<Database> MdbCon;
    std::shared_ptr<Database> SvrCon;
    std::shared_ptr<Database> WebCon;
    std::shared_ptr<const Row> MasterRs;
    QString StoreMemberNo;
    QString StoreServer;
    QString ClientTag;
    QString CatalogName;
    QString WebServerName;
    QString WebDbName;

    // Network settings, dial-up and the reachability probe
    ConnectionKind ConKindSetting = ConnectionKind::PermanentLine;
    QString ConDialEntry;
    QString WebAddress1;
    QString WebAddress2;
    std::shared_ptr<DialUp> DialObject;
    int DialCounter = 0;
};
