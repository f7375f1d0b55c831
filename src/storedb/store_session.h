#pragma once
// The store database of one run: its connections, which stay open until the process ends,
// what was read to find them, and the network route to the web-hosted one.

#include <QString>
#include <cstdint>
#include <memory>

class Database;
class Row;
class DialUp;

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
    int16_t ConKindSetting = 0;
    QString ConDialEntry;
    QString WebAddress1;
    QString WebAddress2;
    std::shared_ptr<DialUp> DialObject;
    int DialCounter = 0;
};
