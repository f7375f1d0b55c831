#include "check/run_checks.h"

#include "check/device.h"
#include "check/local_store.h"
#include "check/log_files.h"
#include "check/ports.h"
#include "check/settings_files.h"
#include "check/store_database.h"
#include "launch/serial_settings.h"
#include "storedb/secrets.h"

namespace check {

CheckResults RunChecks(Platform& p, const RunOptions& options) {
    CheckResults results{CheckProgramFolder(p.locations)};
    const auto add = [&results](CheckResults more) {
        results.insert(results.end(), more.begin(), more.end());
    };
    add(CheckSettingsFiles(p.locations));
    const LocalStoreCheck store = CheckLocalStore(p);
    results.push_back(store.result);
    results.push_back(CheckSerialPorts());
    const PortCheck port = CheckConfiguredPort(store.portNumber);
    results.push_back(port.result);
    if (!options.device)
        results.push_back(CheckResult::skipped(QStringLiteral("device"),
                                               QStringLiteral("not asked (--no-device)")));
    else if (!port.usable)
        results.push_back(CheckResult::skipped(
            QStringLiteral("device"), QStringLiteral("not asked: the port cannot be opened")));
    else
        results.push_back(CheckDevice(p.serial, p.responseTimer, p.pump,
                                      ConfiguredSerialSettings(*store.portNumber, p.locations)));
    add(CheckLogFiles(p.locations));
    add(CheckStoreDatabase(p));
    // A driver's message may quote its connection text.
    for (CheckResult& result : results) {
        result.detail = MaskPasswords(p.locations, result.detail);
        result.fix = MaskPasswords(p.locations, result.fix);
    }
    return results;
}

} // namespace check
