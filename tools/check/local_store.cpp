#include "check/local_store.h"

#include "content/settings_store.h"
#include "platform/database.h"

#include <QFileInfo>

namespace check {
namespace {

const QString kName = QStringLiteral("store");
const QString kStorePath = QStringLiteral("devodiv/devodiv.mdb");
const QString kRowCountQuery = QStringLiteral("SELECT COUNT(*) AS n FROM devodiv_kanri_TBL;");
const QString kSetComPort =
    QStringLiteral("set com_port of devodiv_kanri_TBL to the card reader/writer's port");

// What to do about a failure of the store, by the engine's number.
QString fixOf(const DbError& error) {
    switch (error.number) {
    case dberr::InvalidUseOfNull:
        return kSetComPort;
    case dberr::NotADatabase:
        return QStringLiteral("this file is not the front system's store: put its store there");
    case dberr::TableNotFound:
        return QStringLiteral("the settings table devodiv_kanri_TBL is missing: use the front "
                              "system's store (schema/local.sql has its tables)");
    case dberr::Locked:
        return QStringLiteral("another program holds the store locked: try again when it is done");
    default:
        return QStringLiteral("check that the front system's store is whole and readable");
    }
}

} // namespace

LocalStoreCheck CheckLocalStore(Platform& p) {
    const QString path = p.locations.front(kStorePath);
    const QJsonObject extras{{QStringLiteral("path"), path}};
    if (!QFileInfo::exists(path))
        return {CheckResult::failed(
                    kName, QStringLiteral("no local store at %1").arg(path),
                    QStringLiteral("set DEVODIV_FRONT_ROOT to the front "
                                   "system's folder, where it keeps devodiv/devodiv.mdb"),
                    extras),
                std::nullopt};
    try {
        const std::optional<Row> count = openLocalStore(p)->firstRow(kRowCountQuery, {});
        if (!count || count->value(QStringLiteral("n")).toInt() == 0)
            return {CheckResult::failed(
                        kName, QStringLiteral("%1: devodiv_kanri_TBL has no row").arg(path),
                        QStringLiteral("the front system keeps one settings row "
                                       "there: add it, with com_port and patern"),
                        extras),
                    std::nullopt};
        const QString port = ComPortGet(p);
        if (port.isEmpty())
            return {CheckResult::failed(kName, QStringLiteral("%1: com_port is empty").arg(path),
                                        kSetComPort, extras),
                    std::nullopt};
        QJsonObject found = extras;
        found.insert(QStringLiteral("com_port"), port);
        return {CheckResult::ok(
                    kName, QStringLiteral("%1: settings row present, com_port %2").arg(path, port),
                    found),
                port};
    } catch (const DbError& error) {
        const QString detail = error.number == dberr::InvalidUseOfNull
                                   ? QStringLiteral("com_port is Null")
                                   : error.description;
        return {CheckResult::failed(kName, QStringLiteral("%1: %2").arg(path, detail), fixOf(error),
                                    extras),
                std::nullopt};
    }
}

} // namespace check
