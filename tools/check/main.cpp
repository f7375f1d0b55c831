// devodiv-check: the integrator's check of everything devodiv needs on this machine.

#include "check/options.h"
#include "check/report.h"
#include "check/run_checks.h"
#include "platform/clock.h"
#include "platform/database.h"
#include "platform/dial_up.h"
#include "platform/event_pump.h"
#include "platform/platform.h"
#include "platform/process_exit.h"
#include "platform/tcp_probe.h"
#include "platform/version.h"
#include "storedb/secrets.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

void print(std::FILE* stream, const QByteArray& text) {
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stream);
}

} // namespace

int main(int argc, char* argv[]) {
    const QCoreApplication app(argc, argv);
    const check::Options options = check::ParseOptions(QCoreApplication::arguments().mid(1));
    switch (options.action) {
    case check::Action::Help:
        print(stdout, check::HelpText().toUtf8());
        return static_cast<int>(check::ExitStatus::AllHold);
    case check::Action::Version:
        print(stdout, QStringLiteral("devodiv-check %1\n").arg(programVersion()).toUtf8());
        return static_cast<int>(check::ExitStatus::AllHold);
    case check::Action::Usage:
        print(stderr, QStringLiteral("devodiv-check: unknown argument %1\n\n")
                              .arg(options.wrongArgument)
                              .toUtf8() +
                          check::HelpText().toUtf8());
        return static_cast<int>(check::ExitStatus::Usage);
    case check::Action::Check:
        break;
    }

    const Locations locations = Locations::fromEnvironment();
    const auto clock = makeSystemClock();
    const auto serial = makeQtSerialLink();
    const auto pump = makeQtEventPump();
    const auto responseTimer = makeQtTimer();
    const auto dialTimer = makeQtTimer();
    const auto waitTimer = makeQtTimer();
    const auto tcp = makeQtTcpProbe();
    const auto databases = makeSqlDatabaseOpener(*clock, kLockWait, kLoginTimeout,
                                                 [&locations] { return QueryTimeout(locations); });
    // The checks show nothing: what they find goes into their results.
    UnseenView view;
    Platform platform{view, *serial,    *pump,  *responseTimer, *dialTimer, *waitTimer,
                      *tcp, *databases, *clock, locations,      [](int) {}, makeDialUp};

    // A line goes out as its check ends: a slow server must not hold back what is known.
    const check::OnResult printLine = [](const check::CheckResult& result) {
        print(stdout, check::TextLine(result).toUtf8());
        std::fflush(stdout);
    };
    const check::CheckResults results =
        check::RunChecks(platform, {options.device}, options.json ? check::OnResult() : printLine);
    if (options.json)
        print(stdout, check::JsonReport(results, programVersion()));
    // A store database login given up on may still run in its driver's thread: returning
    // would destroy the application and the drivers under it. Ended as the program ends.
    process::end(static_cast<int>(check::ExitStatusOf(results)));
}
