/*
 * Checks the program folder and each settings file the program reads from it against a fixed table
 * of known sections and keys. Each SettingsFile pairs a file name with a span of KnownKey rows,
 * and each row carries a validator for its value. checkFile reads a file through
 * profile::readLines and turns a missing, unreadable or non-regular file into a single result.
 * Otherwise it merges the per-line problems from problemsOf with the repeats from repeatsOf,
 * sorted by line. A KnownKey with an empty key stands for numbered rows, which are checked for
 * gaps before their value is validated. Each result carries a JSON object with the path and, once
 * read, the encoding and the problems.
 */
#include "check/settings_files.h"

#include "check/file_rights.h"
#include "platform/private_profile.h"
#include "platform/serial_link.h"
#include "storedb/secrets.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <map>
#include <optional>
#include <span>

namespace check {
namespace {

const QString kName = QStringLiteral("settings");

// What is wrong with a value, in words; nothing when the program can use it.
using Validator = std::optional<QString> (*)(const QString& value);

// Accepts every value, the empty one included. Because it never returns text, the value of a key
// checked by it is never quoted in a problem, which keeps the secrets out of the output.
std::optional<QString> anyText(const QString&) {
    return std::nullopt;
}

// An empty value passes before parseFlowControl is asked. Any other value passes only when
// parseFlowControl gives a result.
std::optional<QString> flowControl(const QString& value) {
    if (value.isEmpty() || parseFlowControl(value))
        return std::nullopt;
    return QStringLiteral("not none, hardware or software (empty: hardware)");
}

// toInt clears isNumber for text such as "abc", and an empty value passes on its own. "0" is a
// number but below 1, so it fails, as does anything above kLongestQueryTimeout.count().
std::optional<QString> queryTimeout(const QString& value) {
    bool isNumber = false;
    const int seconds = value.toInt(&isNumber);
    if (value.isEmpty() || (isNumber && seconds >= 1 && seconds <= kLongestQueryTimeout.count()))
        return std::nullopt;
    return QStringLiteral("not a whole number of seconds from 1 to %1 (empty: 15)")
        .arg(kLongestQueryTimeout.count());
}

// The comparison ignores case, so "Detailed" passes; any other non-empty text fails.
std::optional<QString> exitStatus(const QString& value) {
    if (value.isEmpty() || value.compare(u"detailed", Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return QStringLiteral("not \"detailed\" (empty: the plain statuses)");
}

std::optional<QString> systemLog(const QString& value) {
    if (value.isEmpty() || value.compare(u"off", Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return QStringLiteral("not \"off\" (empty: a line for each run in the system log)");
}

// Captures each name between a pair of braces that holds no brace itself, so "{{x}}" yields "x".
// QStringList::contains compares with case by default, so "{Server}" is unknown. Only the first
// unknown placeholder is named, and a template with no placeholder passes.
std::optional<QString> odbcTemplate(const QString& value) {
    static const QRegularExpression placeholder(QStringLiteral("\\{([^{}]*)\\}"));
    static const QStringList known = {QStringLiteral("address"), QStringLiteral("server"),
                                      QStringLiteral("catalog"), QStringLiteral("user"),
                                      QStringLiteral("password")};
    for (const QRegularExpressionMatch& m : placeholder.globalMatch(value))
        if (!known.contains(m.captured(1)))
            return QStringLiteral("unknown placeholder {%1} (known: {%2})")
                .arg(m.captured(1), known.join(QStringLiteral("}, {")));
    return std::nullopt;
}

// Any value that toShort can read passes, sign included. "40000" fails because it does not fit a
// short.
std::optional<QString> tcpCounter(const QString& value) {
    bool isNumber = false;
    value.toShort(&isNumber);
    if (value.isEmpty() || isNumber)
        return std::nullopt;
    return QStringLiteral("not a whole number of attempts (empty: 10)");
}

// "<group>: <match>[, <match>...]"
std::optional<QString> memberRow(const QString& value) {
    // colon > 0 demands a group name before the first colon. For example "A: x" passes, while ":
    // x" (colon at 0), "A:" (nothing after it) and text with no colon all fail.
    const qsizetype colon = value.indexOf(u':');
    if (colon > 0 && !value.sliced(colon + 1).trimmed().isEmpty())
        return std::nullopt;
    return QStringLiteral("not \"<group>: <match>, ...\"");
}

// "<code>: <value>[, <value>...] = <group>[; <member number> = <group>]"
std::optional<QString> variableRow(const QString& value) {
    // Only the part before the first ';' is checked. For "C: 1 = G; 2 = H" that part is "C: 1 =
    // G", with the colon at 1 and the last '=' at 6, so it passes. A '=' that stands only before
    // the colon fails.
    const QString main = value.section(u';', 0, 0);
    const qsizetype colon = main.indexOf(u':');
    const qsizetype equals = main.lastIndexOf(u'=');
    if (colon > 0 && equals > colon)
        return std::nullopt;
    return QStringLiteral("not \"<code>: <value>, ... = <group>\"");
}

// A key of a section; an empty key stands for the rows numbered from 1 of clients.ini.
struct KnownKey {
    const char* section;
    // An empty string, tested as *key == 0, matches every key of its section in keyOf.
    const char* key;
    Validator validate;
};

// One settings file and the keys it may hold. A file with required set to false and found missing
// gives an ok result carrying its note.
struct SettingsFile {
    const char* name;
    bool required;    // the program cannot do its work without it
    const char* note; // what its absence means otherwise
    std::span<const KnownKey> keys;
};

// Lookups scan the whole table, so the order of the rows is free.
constexpr KnownKey kDevodivIni[] = {
    {"Serial", "FlowControl", flowControl},      {"Secrets", "AccessPassword", anyText},
    {"Secrets", "StoreServerUser", anyText},     {"Secrets", "StoreServerPassword", anyText},
    {"Secrets", "WebAuthUser", anyText},         {"Secrets", "WebAuthPassword", anyText},
    {"Secrets", "WebStoreUser", anyText},        {"Secrets", "WebStorePassword", anyText},
    {"Database", "SqlServerOdbc", odbcTemplate}, {"Database", "QueryTimeout", queryTimeout},
    {"Result", "ExitStatus", exitStatus},        {"Result", "SystemLog", systemLog},
};

// Every key here is empty, so any line of these three sections is a known key. It is then held to
// the numbered-row rules of rowKeyProblem.
constexpr KnownKey kClientsIni[] = {
    {"FirstMatch", "", memberRow},
    {"Variables", "", variableRow},
    {"Overrides", "", memberRow},
};

constexpr KnownKey kOndrel2Ini[] = {
    {"TCPCONNECT", "TcpCounter", tcpCounter},
};

// The order of this array is the order of the results returned by CheckSettingsFiles.
const SettingsFile kSettingsFiles[] = {
    {"devodiv.ini", true, "", kDevodivIni},
    {"clients.ini", false, "not there: no store has a client group", kClientsIni},
    {"Ondrel2.ini", false, "not there: the server probe tries 10 times", kOndrel2Ini},
};

// The comparison ignores case, so "[serial]" matches "Serial".
bool sameName(const QString& written, const char* known) {
    return written.compare(QLatin1String(known), Qt::CaseInsensitive) == 0;
}

// Finds the first row of the section, whatever its key. It is used only to tell an unknown section
// from an unknown key in a known section.
const KnownKey* sectionOf(const SettingsFile& file, const QString& section) {
    for (const KnownKey& k : file.keys)
        if (sameName(section, k.section))
            return &k;
    return nullptr;
}

// The first row whose section matches and whose key is either empty or equal, both ignoring case.
const KnownKey* keyOf(const SettingsFile& file, const QString& section, const QString& key) {
    for (const KnownKey& k : file.keys)
        if (sameName(section, k.section) && (*k.key == 0 || sameName(key, k.key)))
            return &k;
    return nullptr;
}

struct Problem {
    // The line number in the file, used for sorting and in the text.
    int line;
    QString text;
};

// Numbered rows are read from 1 up to the first number missing: a row past a gap, or one
// whose key is no number, is never read.
std::optional<QString> rowKeyProblem(const QString& key, const std::vector<int>& numbers) {
    // Traced example: with numbers {1, 3} and key "3", n=1 is found and n=2 is not, giving "row 3
    // is never read: row 2 is missing". Keys "0" or "x" fail the first test. Non-numeric keys
    // enter numbers as 0 through toInt, so they never fill a gap.
    bool isNumber = false;
    const int number = key.toInt(&isNumber);
    if (!isNumber || number < 1)
        return QStringLiteral("row key \"%1\" is not a number from 1").arg(key);
    for (int n = 1; n < number; ++n)
        if (std::find(numbers.begin(), numbers.end(), n) == numbers.end())
            return QStringLiteral("row %1 is never read: row %2 is missing").arg(number).arg(n);
    return std::nullopt;
}

// The program reads the first section of a name and, in it, the first line of a key: a
// later one is never read.
std::vector<Problem> repeatsOf(const profile::FileLines& read) {
    // try_emplace keeps the first entry of a name, so first->second is always the earliest header
    // line. Each later header of that name is reported against it.
    std::vector<Problem> problems;
    std::map<QString, int> firstHeaders; // by section name in lower case
    for (const profile::Section& section : read.sections) {
        const auto [first, isFirst] =
            firstHeaders.try_emplace(section.name.toLower(), section.number);
        if (!isFirst)
            problems.push_back(
                {section.number, QStringLiteral("section [%1] repeated (first on line %2)")
                                     .arg(section.name)
                                     .arg(first->second)});
    }
    // Lines are keyed by the header they stand under. A key repeated under a second header of the
    // same name is therefore not counted here, since the repeated header is reported instead.
    std::map<std::pair<int, QString>, int> firstLines; // by section header and key in lower case
    for (const profile::Line& line : read.lines) {
        // Lines without '=' or outside any section are skipped, because problemsOf names those
        // already.
        if (!line.value || line.sectionNumber == 0)
            continue;
        const auto [first, isFirst] =
            firstLines.try_emplace({line.sectionNumber, line.key.toLower()}, line.number);
        if (!isFirst)
            problems.push_back({line.number, QStringLiteral("[%1] %2 repeated (first on line %3)")
                                                 .arg(line.section, line.key)
                                                 .arg(first->second)});
    }
    return problems;
}

std::vector<Problem> problemsOf(const SettingsFile& file, const std::vector<profile::Line>& lines) {
    // The row numbers of a section are all gathered before any line is checked, so a gap test also
    // sees rows written later in the file. For example, rows written as 2 then 1 both pass.
    std::map<QString, std::vector<int>> rowNumbers; // by section, lower case
    for (const profile::Line& line : lines)
        if (const KnownKey* k = keyOf(file, line.section, line.key); k && *k->key == 0)
            rowNumbers[line.section.toLower()].push_back(line.key.toInt());

    std::vector<Problem> problems;
    // The tests run in order, and each failure ends its line with continue, so each line gets at
    // most one problem here.
    for (const profile::Line& line : lines) {
        const auto add = [&](const QString& text) { problems.push_back({line.number, text}); };
        // Not quoted: the line may be a secret written without its key.
        if (!line.value) {
            add(QStringLiteral("no \"=\": not a setting"));
            continue;
        }
        if (line.section.isEmpty()) {
            add(QStringLiteral("\"%1\" stands before any section").arg(line.key));
            continue;
        }
        if (!sectionOf(file, line.section)) {
            add(QStringLiteral("unknown section [%1]").arg(line.section));
            continue;
        }
        const KnownKey* known = keyOf(file, line.section, line.key);
        if (!known) {
            add(QStringLiteral("unknown key \"%1\" in [%2]").arg(line.key, line.section));
            continue;
        }
        const QString name = *known->key == 0 ? QStringLiteral("row %1").arg(line.key)
                                              : QString::fromLatin1(known->key);
        // The gap test comes before validation, so a row that is never read is not also judged on
        // its value.
        if (*known->key == 0)
            if (const auto gap = rowKeyProblem(line.key, rowNumbers[line.section.toLower()])) {
                add(QStringLiteral("[%1] %2").arg(line.section, *gap));
                continue;
            }
        // The value is named only where it is checked: the secrets are never repeated.
        if (const auto wrong = known->validate(*line.value))
            add(QStringLiteral("[%1] %2 \"%3\": %4").arg(line.section, name, *line.value, *wrong));
    }
    return problems;
}

// A required file that is not there. The package's settings are conffiles in /etc/devodiv,
// linked from the program folder: a plain reinstall leaves a removed conffile removed.
CheckResult missingFile(const QString& path, const QString& name) {
    // isSymLink is true for a link whose target is gone, and symLinkTarget still gives that target
    // for the message.
    const QFileInfo link(path);
    if (link.isSymLink())
        return CheckResult::failed(
            kName,
            QStringLiteral("%1 in the program folder leads to %2, which is not there")
                .arg(name, link.symLinkTarget()),
            QStringLiteral("bring the package's file back: sudo apt install --reinstall -o "
                           "Dpkg::Options::=--force-confmiss devodiv"),
            {{QStringLiteral("file"), path}});
    return CheckResult::failed(
        kName, QStringLiteral("%1 is missing from the program folder").arg(name),
        QStringLiteral("put %1 there, for example a copy of the one devodiv ships with").arg(name),
        {{QStringLiteral("file"), path}});
}

CheckResult checkFile(const Locations& locations, const SettingsFile& file) {
    const QString name = QString::fromLatin1(file.name);
    const QString path = locations.program(name);
    // The switch below returns a single result for every state except Read.
    const profile::FileLines read = profile::readLines(path);
    QJsonObject extras{{QStringLiteral("file"), path}};
    switch (read.state) {
    case profile::FileState::Missing:
        if (!file.required)
            return CheckResult::ok(kName,
                                   name + QStringLiteral(": ") + QString::fromUtf8(file.note));
        return missingFile(path, name);
    case profile::FileState::Unreadable: {
        extras.insert(QStringLiteral("reason"), read.reason);
        // Advice about the account's groups, if GroupAdvice has any; otherwise the generic advice
        // below is used.
        const QString join = GroupAdvice(path, Right::ReadFile);
        return CheckResult::failed(
            kName,
            QStringLiteral("%1 cannot be read by this account (%2)").arg(name, OwnershipOf(path)),
            join.isEmpty() ? QStringLiteral("let the account that runs devodiv read it") : join,
            extras);
    }
    case profile::FileState::NotRegular:
        extras.insert(QStringLiteral("reason"), read.reason);
        return CheckResult::failed(
            kName,
            QStringLiteral("%1 is not a regular file (a folder, a pipe or a device)").arg(name),
            QStringLiteral("put the settings file itself in its place"), extras);
    case profile::FileState::Read:
        break;
    }
    const QString encoding = profile::nameOf(read.encoding);
    extras.insert(QStringLiteral("encoding"), encoding);
    const QString readAs = QStringLiteral("%1 (read as %2)").arg(name, encoding);
    // stable_sort keeps the problemsOf entry ahead of a repeat when both fall on the same line.
    std::vector<Problem> problems = problemsOf(file, read.lines);
    const std::vector<Problem> repeats = repeatsOf(read);
    problems.insert(problems.end(), repeats.begin(), repeats.end());
    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem& a, const Problem& b) { return a.line < b.line; });
    if (problems.empty())
        return CheckResult::ok(
            kName, QStringLiteral("%1: %2 keys, all known").arg(readAs).arg(read.lines.size()),
            extras);
    QStringList texts;
    QJsonArray found;
    for (const Problem& problem : problems) {
        texts << QStringLiteral("line %1: %2").arg(problem.line).arg(problem.text);
        found.append(QJsonObject{{QStringLiteral("line"), problem.line},
                                 {QStringLiteral("problem"), problem.text}});
    }
    extras.insert(QStringLiteral("problems"), found);
    QString fix = QStringLiteral("correct the lines named (devodiv-check(1) lists the keys)");
    // The note on repeats is added only when repeats were found.
    if (!repeats.empty())
        fix += QStringLiteral("; devodiv reads only the first of a repeated section or key");
    return CheckResult::failed(
        kName, readAs + QStringLiteral(" ") + texts.join(QStringLiteral("; ")), fix, extras);
}

} // namespace

CheckResult CheckProgramFolder(const Locations& locations) {
    const QString name = QStringLiteral("folder");
    const QFileInfo folder(locations.programFolder);
    const QJsonObject extras{{QStringLiteral("program"), locations.programFolder},
                             {QStringLiteral("front"), locations.frontRoot}};
    // The folder must exist and be a folder before its rights are tested.
    if (!folder.isDir())
        return CheckResult::failed(
            name, QStringLiteral("the program folder %1 is not there").arg(locations.programFolder),
            QStringLiteral("set DEVODIV_HOME to the folder that holds devodiv.ini, or unset it"),
            extras);
    // A folder needs both read rights, to list it, and execute rights, to enter it, before its
    // files can be opened.
    if (!folder.isReadable() || !folder.isExecutable())
        return CheckResult::failed(
            name,
            QStringLiteral("the program folder %1 cannot be read by this account")
                .arg(locations.programFolder),
            QStringLiteral("let the account that runs devodiv read it"), extras);
    return CheckResult::ok(name,
                           QStringLiteral("program folder %1, front folder %2")
                               .arg(locations.programFolder, locations.frontRoot),
                           extras);
}

CheckResults CheckSettingsFiles(const Locations& locations) {
    CheckResults results;
    // Every file is checked, whatever an earlier one gave.
    for (const SettingsFile& file : kSettingsFiles)
        results.push_back(checkFile(locations, file));
    return results;
}

} // namespace check
