/*
 * Reads the arguments left to right. --json and --no-device set flags whatever their position.
 * --help and --version replace the action, so the later one wins: "--version --help" gives Help.
 */
#include "check/options.h"

namespace check {

Options ParseOptions(const QStringList& arguments) {
    Options options;
    for (const QString& argument : arguments) {
        if (argument == u"--json") {
            options.json = true;
        } else if (argument == u"--no-device") {
            options.device = false;
        } else if (argument == u"--help" || argument == u"-h") {
            options.action = Action::Help;
        } else if (argument == u"--version") {
            options.action = Action::Version;
        } else {
            // Parsing stops at the first unknown argument, so whatever follows it is never read,
            // not even --help: "--bogus --help" gives Usage.
            options.action = Action::Usage;
            options.wrongArgument = argument;
            return options;
        }
    }
    return options;
}

QString HelpText() {
    return QStringLiteral(
        "Usage: devodiv-check [--json] [--no-device]\n"
        "Checks what devodiv needs, one line per check: the program folder and its settings\n"
        "files, the local store, the serial ports and the configured one, the card\n"
        "reader/writer, Err.log and jobs.jsonl, and the store database route.\n"
        "\n"
        "  --json        print the same as one JSON document\n"
        "  --no-device   do not talk to the card reader/writer\n"
        "  --help        print this text\n"
        "  --version     print the version\n"
        "\n"
        "Exit status: 0 when every check holds, 1 when one failed, 2 for a wrong option.\n"
        "The folders come from DEVODIV_HOME and DEVODIV_FRONT_ROOT, as for devodiv.\n");
}

} // namespace check
