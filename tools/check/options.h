#pragma once
// The options of devodiv-check. Unlike devodiv, whose argument text is the front system's,
// this tool is run by hand or by an installer's script.

#include <QString>
#include <QStringList>

namespace check {

enum class Action { Check, Help, Version, Usage };

struct Options {
    Action action = Action::Check;
    bool json = false;     // --json
    bool device = true;    // --no-device leaves the device alone
    QString wrongArgument; // for Usage: the argument that is not an option of this tool
};

// The arguments after the program's name.
Options ParseOptions(const QStringList& arguments);

// The --help text.
QString HelpText();

} // namespace check
