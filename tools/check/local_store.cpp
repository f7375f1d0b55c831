/*
 * Checks the local store step by step and stops at the first thing that fails. The steps are: the
 * store's folder can be entered, the store file exists, this account may read and write the file
 * and write its folder, the settings table has a row, and com_port is not empty. Only after these
 * does it look for row faults. com_port is handed on with the result whenever the store gave a
 * non-empty one, even when the row has faults, so the port and device checks still run. A DbError
 * thrown while reading is caught and reported with a fix chosen by fixOf.
 */
#include "check/local_store.h"

#include "check/file_rights.h"
#include "content/settings_store.h"
#include "layout/print_layout.h"
#include "platform/database.h"

#include <QFileInfo>
#include <QStringList>
#include <span>
#include <vector>

namespace check {
namespace {

const QString kName = QStringLiteral("store");
const QString kStorePath = QStringLiteral("devodiv/devodiv.mdb");
const QString kRowCountQuery = QStringLiteral("SELECT COUNT(*) AS n FROM devodiv_kanri_TBL;");
const QString kSetComPort =
    QStringLiteral("set com_port of devodiv_kanri_TBL to the card reader/writer's port");

// What to do about a failure of the store, by the engine's number.
QString fixOf(const DbError& error) {
    // Each engine number named here gets its own fix. Any other number gets the generic advice.
    // InvalidUseOfNull shares kSetComPort with the empty-port case, because the catch below words
    // that error as com_port being Null.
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

// What in a readable settings row the program would ignore or misread, and what to do.
struct RowFault {
    QString found;
    QString fix;
};

// Collects every fault instead of stopping at the first, so a duplicate row and a bad patern are
// reported together in one result.
std::vector<RowFault> RowFaults(Platform& p, int rows) {
    std::vector<RowFault> faults;
    // Every reader takes the first row it is given, which need not be the front system's.
    if (rows > 1)
        faults.push_back({QStringLiteral("devodiv_kanri_TBL has %1 rows, of which the program "
                                         "reads whichever comes first")
                              .arg(rows),
                          QStringLiteral("keep the one settings row the front system uses and "
                                         "delete the others")});
    // The message quotes patern exactly as it was read, so an empty value shows as "".
    if (const QString pattern = PaternRead(p); !IsLayoutPattern(pattern))
        faults.push_back(
            {QStringLiteral("patern \"%1\" names no layout, so a write is refused").arg(pattern),
             QStringLiteral("set patern to the store's layout letter, A to Z")});
    return faults;
}

// The rights every job needs: SQLite reads and writes the store and keeps its journal
// beside it, in the folder.
struct NeededRight {
    bool onFolder;
    Right right;
};

// The order here is the order the refusals are listed in: read the file, write the file, then
// write the folder.
constexpr NeededRight kStoreRights[] = {
    {false, Right::ReadFile},
    {false, Right::WriteFile},
    {true, Right::WriteFolder},
};
// A folder this account may not enter hides whether the store is there at all.
constexpr NeededRight kReachRights[] = {{true, Right::EnterFolder}};

// %1 is the folder and %2 is the store file. This text is used only when no refusal came with
// group advice.
const QString kSharingFix = QStringLiteral(
    "give the store and its folder to a group of every account that runs devodiv, for "
    "example devodiv: sudo chgrp devodiv %1 %2; sudo chmod 2770 %1; sudo chmod 660 %2 (the "
    "integration guide, \"Sharing the local store between accounts\")");

// What this account may not do with the store or its folder, with their owners and modes and
// what to do; nothing when it has every right asked.
std::optional<CheckResult> rightsProblem(const QString& path, std::span<const NeededRight> rights,
                                         const QJsonObject& extras) {
    // The folder rights are tested on the store's parent folder, made absolute.
    const QString folder = QFileInfo(path).absolutePath();
    QStringList refusals;
    QStringList advice;
    for (const NeededRight& needed : rights) {
        const QString& at = needed.onFolder ? folder : path;
        if (const std::optional<QString> refusal = Refusal(at, needed.right)) {
            refusals << *refusal;
            // Several rights on one path may give the same join text. contains keeps a single copy
            // of it.
            if (const QString join = GroupAdvice(at, needed.right);
                !join.isEmpty() && !advice.contains(join))
                advice << join;
        }
    }
    // When nothing is refused, there is no result, and the caller goes on to its next step.
    if (refusals.isEmpty())
        return std::nullopt;
    // The refusals are joined after "this account", so two missing rights read as one sentence
    // split by "; ".
    return CheckResult::failed(
        kName, QStringLiteral("this account %1").arg(refusals.join(QStringLiteral("; "))),
        advice.isEmpty() ? kSharingFix.arg(folder, path) : advice.join(QStringLiteral("; ")),
        extras);
}

} // namespace

LocalStoreCheck CheckLocalStore(Platform& p) {
    // Looked up under the front system's folder from the program's locations.
    const QString path = p.locations.front(kStorePath);
    const QJsonObject extras{{QStringLiteral("path"), path}};
    // Runs only when the folder exists. A folder that is missing falls through to the exists test
    // below, while a folder that cannot be entered is reported here, since exists could not see
    // into it.
    if (QFileInfo(QFileInfo(path).absolutePath()).isDir())
        if (std::optional<CheckResult> refused = rightsProblem(path, kReachRights, extras))
            return {*std::move(refused), std::nullopt};
    if (!QFileInfo::exists(path))
        return {CheckResult::failed(
                    kName, QStringLiteral("no local store at %1").arg(path),
                    QStringLiteral("set DEVODIV_FRONT_ROOT to the front "
                                   "system's folder, where it keeps devodiv/devodiv.mdb"),
                    extras),
                std::nullopt};
    // Rights are tested before the store is opened, so the failure names owners and modes rather
    // than an engine error.
    if (std::optional<CheckResult> refused = rightsProblem(path, kStoreRights, extras))
        return {*std::move(refused), std::nullopt};
    try {
        // When firstRow gives no row, the count is taken as 0.
        const std::optional<Row> count = openLocalStore(p)->firstRow(kRowCountQuery, {});
        const int rows = count ? count->value(QStringLiteral("n")).toInt() : 0;
        // With no settings row there is no port to pass on, so the later port check is skipped.
        if (rows == 0)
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
        // found carries the path from extras plus the port, for both the faulty-row result and the
        // ok result.
        QJsonObject found = extras;
        found.insert(QStringLiteral("com_port"), port);
        // The port is still the one a job opens: the port and device checks go on with it.
        if (const std::vector<RowFault> faults = RowFaults(p, rows); !faults.empty()) {
            QStringList findings;
            QStringList fixes;
            for (const RowFault& fault : faults) {
                findings << fault.found;
                fixes << fault.fix;
            }
            // The findings and the fixes are each joined with "; " in the same order, so the nth
            // fix answers the nth finding.
            return {CheckResult::failed(kName,
                                        QStringLiteral("%1: %2").arg(path, findings.join(u"; ")),
                                        fixes.join(u"; "), found),
                    port};
        }
        return {CheckResult::ok(
                    kName, QStringLiteral("%1: settings row present, com_port %2").arg(path, port),
                    found),
                port};
    } catch (const DbError& error) {
        // For every number except InvalidUseOfNull, the engine's own description is shown as the
        // detail.
        const QString detail = error.number == dberr::InvalidUseOfNull
                                   ? QStringLiteral("com_port is Null")
                                   : error.description;
        // After any engine error no port is passed on.
        return {CheckResult::failed(kName, QStringLiteral("%1: %2").arg(path, detail), fixOf(error),
                                    extras),
                std::nullopt};
    }
}

} // namespace check
