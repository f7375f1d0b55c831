/*
 * Runs the checks in a fixed order. Each result goes through add, which masks passwords, sends it
 * out through onResult when one is given, and keeps it. The store check's com_port feeds the port
 * check, and whether that port is usable decides whether the device is asked.
 */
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

CheckResults RunChecks(Platform& p, const RunOptions& options, const OnResult& onResult) {
    CheckResults results;
    const auto add = [&](CheckResult result) {
        // A driver's message may quote its connection text.
        result.detail = MaskPasswords(p.locations, result.detail);
        // Masking happens before onResult, so neither the printed line nor the JSON ever holds the
        // unmasked text.
        result.fix = MaskPasswords(p.locations, result.fix);
        if (onResult)
            onResult(result);
        results.push_back(std::move(result));
    };
    const auto addAll = [&add](CheckResults more) {
        for (CheckResult& result : more)
            add(std::move(result));
    };
    add(CheckProgramFolder(p.locations));
    addAll(CheckSettingsFiles(p.locations));
    const LocalStoreCheck store = CheckLocalStore(p);
    add(store.result);
    add(CheckSerialPorts());
    const PortCheck port = CheckConfiguredPort(store.portNumber);
    add(port.result);
    // The device is asked only when it is allowed and the port can be opened. Otherwise it appears
    // as skipped, with the reason.
    if (!options.device)
        add(CheckResult::skipped(QStringLiteral("device"),
                                 QStringLiteral("not asked (--no-device)")));
    else if (!port.usable)
        add(CheckResult::skipped(QStringLiteral("device"),
                                 QStringLiteral("not asked: the port cannot be opened")));
    else
        add(CheckDevice(p.serial, p.responseTimer, p.pump,
                        ConfiguredSerialSettings(*store.portNumber, p.locations)));
    addAll(CheckLogFiles(p.locations));
    // add is handed in as it is, so each database result is printed as soon as it is known.
    CheckStoreDatabase(p, add);
    return results;
}

} // namespace check
