#include "check/log_files.h"

#include "check/file_rights.h"
#include "platform/record_file.h"

#include <QFile>
#include <QFileInfo>

namespace check {
namespace {

const QString kName = QStringLiteral("log");
const QString kLogFiles[] = {QStringLiteral("Err.log"), QStringLiteral("jobs.jsonl")};

CheckResult checkFile(const Locations& locations, const QString& name) {
    const QString path = locations.program(name);
    const QFileInfo info(path);
    // On the package the files are links into /var/log/devodiv: the file that counts is
    // the one the link leads to, made there if need be.
    const QString file = info.isSymLink() ? info.symLinkTarget() : path;
    const bool wasThere = QFileInfo::exists(file);
    const QJsonObject extras{{QStringLiteral("path"), path}};
    if (QFileInfo(file).isDir())
        return CheckResult::failed(kName, QStringLiteral("%1 is a folder, not a file").arg(path),
                                   QStringLiteral("remove the folder; the program makes the file"),
                                   extras);
    // The program's own way of opening the log, without a record: whatever it would refuse
    // (a FIFO, a link another account made, a file it may not write) is refused here too.
    if (const AppendResult probe = appendRecord(path, {}); !probe) {
        // The file where it is there, else the folder it is to be made in.
        const QString owned = wasThere ? file : QFileInfo(file).absolutePath();
        const QString join = GroupAdvice(owned, wasThere ? Right::WriteFile : Right::WriteFolder);
        return CheckResult::failed(
            kName,
            QStringLiteral("%1 cannot be written by this account: %2 (%3: %4)")
                .arg(path, probe.reason, owned, OwnershipOf(owned)),
            join.isEmpty()
                ? QStringLiteral("let the account that runs devodiv write it (and its folder), "
                                 "and put a regular file or the package's link in its place")
                : join,
            extras);
    }
    if (!wasThere) {
        QFile::remove(file);
        return CheckResult::ok(kName, QStringLiteral("%1: not there yet, can be made").arg(path),
                               extras);
    }
    return CheckResult::ok(kName, QStringLiteral("%1: writable").arg(path), extras);
}

} // namespace

CheckResults CheckLogFiles(const Locations& locations) {
    CheckResults results;
    for (const QString& name : kLogFiles)
        results.push_back(checkFile(locations, name));
    return results;
}

} // namespace check
