/*
 * Reads a scenario text line by line into the starting card and a list of rules, and answers which
 * behaviour a command gets. A line is a comment, a track's text or hex bytes, the card's place, or
 * a rule: a two-letter command echo, optionally "#n" for its nth occurrence, then an action name
 * and its values. Each action in the table checks its values while parsing and returns a Setting
 * closure. behaviourFor starts from a default Behaviour and applies the matching closures in
 * order. Any ScenarioError raised for a line is thrown again with that line's number.
 */
#include "scenario.h"

#include "platform/cp932.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <utility>

namespace cardsim {

namespace {

using Setting = std::function<void(Behaviour&, int occurrence)>;

// Caught in parse, which adds the line number before throwing it on.
[[noreturn]] void fail(const QString& message) {
    throw ScenarioError(message.toStdString());
}

// Accepts zero and rejects negatives and non-integers: "12" gives 12, "-1" or "x" fail; callers
// that need at least one check for zero themselves.
int number(const QString& token) {
    bool ok = false;
    const int value = token.toInt(&ok);
    if (!ok || value < 0)
        fail(QStringLiteral("\"%1\" is not a count").arg(token));
    return value;
}

// A status is the two characters the device puts after the echo.
QByteArray status(const QString& token) {
    // Exactly two characters, each printable ASCII other than a space: "0A" passes, " 0" or "123"
    // fail.
    QByteArray bytes = token.toLatin1();
    const bool printable =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return c > ' ' && c < 0x7F; });
    if (token.size() != 2 || !printable)
        fail(QStringLiteral("\"%1\" is not a two-character status").arg(token));
    return bytes;
}

// The tokens are joined first, so {"0A", "1", "B"} reads as "0A1B" and gives bytes 0x0A 0x1B; an
// odd count of digits fails, and so does no digit at all, because the pattern needs at least one
// pair.
QByteArray hexBytes(const QStringList& tokens) {
    const QString digits = tokens.join(QString());
    static const QRegularExpression hexDigits(QStringLiteral("^([0-9A-Fa-f]{2})+$"));
    if (!hexDigits.match(digits).hasMatch())
        fail(QStringLiteral("\"%1\" is not a row of hex bytes").arg(tokens.join(' ')));
    return QByteArray::fromHex(digits.toLatin1());
}

// "21*5 20": five commands answered 21, every later one 20.
Setting statuses(const QStringList& args, bool oneCommand) {
    // args[0] exists because the table gives "status" at least one value.
    if (oneCommand && (args.size() > 1 || args[0].contains('*')))
        fail(QStringLiteral("a rule for one command takes one status"));
    std::vector<std::pair<QByteArray, int>> runs;
    for (const QString& arg : args) {
        const QStringList parts = arg.split('*');
        if (parts.size() > 2)
            fail(QStringLiteral("\"%1\" is not a status with a count").arg(arg));
        const int count = parts.size() == 2 ? number(parts[1]) : 1;
        if (count == 0)
            fail(QStringLiteral("\"%1\" repeats a status no times").arg(arg));
        runs.emplace_back(status(parts[0]), count);
    }
    // Each call walks the runs and subtracts their counts, and the last run's status stays for any
    // later index. For "21*5 20", occurrence 3 gives index 2 < 5, so "21". Occurrence 10 gives
    // index 9, then 4 after the first run, which is not < 1, so the loop ends on "20".
    return [runs, oneCommand](Behaviour& behaviour, int occurrence) {
        // A rule for one command has a single status, so index 0 picks it whatever the occurrence
        // is.
        int index = oneCommand ? 0 : occurrence - 1;
        for (const auto& [code, count] : runs) {
            behaviour.status = code;
            if (index < count)
                return;
            index -= count;
        }
    };
}

// name is matched against the rule's second word, minArgs and maxArgs bound the count of values
// after it, and make checks them and builds the Setting.
struct Action {
    const char* name;
    int minArgs;
    int maxArgs;
    Setting (*make)(const QStringList& args, bool oneCommand);
};

template <Acknowledge reply> Setting acknowledge(const QStringList&, bool) {
    return [](Behaviour& behaviour, int) { behaviour.acknowledge = reply; };
}

// Searched in order by name, so the first entry with a matching name is used.
const Action actions[] = {
    {"status", 1, INT_MAX, statuses},
    {"busy", 1, 2,
     [](const QStringList& args, bool) -> Setting {
         const int count = number(args[0]);
         // Without a second value, the busy answers carry status "00".
         const QByteArray busy = args.size() > 1 ? status(args[1]) : QByteArray("00");
         return [count, busy](Behaviour& behaviour, int) {
             behaviour.busyAnswers = count;
             behaviour.busyStatus = busy;
         };
     }},
    {"delay", 1, 1,
     [](const QStringList& args, bool) -> Setting {
         const std::chrono::milliseconds delay{number(args[0])};
         return [delay](Behaviour& behaviour, int) { behaviour.delay = delay; };
     }},
    {"ack", 0, 0, acknowledge<Acknowledge::Ack>},
    {"nak", 0, 0, acknowledge<Acknowledge::Nak>},
    {"eot", 0, 0, acknowledge<Acknowledge::Eot>},
    {"silent", 0, 0, acknowledge<Acknowledge::Silent>},
    {"forget", 0, 0, acknowledge<Acknowledge::Forget>},
    {"unending", 0, 0, acknowledge<Acknowledge::Unending>},
    {"badbcc", 0, 0,
     [](const QStringList&, bool) -> Setting {
         return [](Behaviour& behaviour, int) { behaviour.spoilCheckByte = true; };
     }},
    {"twice", 0, 0,
     [](const QStringList&, bool) -> Setting {
         return [](Behaviour& behaviour, int) { behaviour.answerTwice = true; };
     }},
    {"noise", 1, INT_MAX,
     [](const QStringList& args, bool) -> Setting {
         const QByteArray noise = hexBytes(args);
         return [noise](Behaviour& behaviour, int) { behaviour.noise = noise; };
     }},
    {"close", 0, 0,
     [](const QStringList&, bool) -> Setting {
         return [](Behaviour& behaviour, int) { behaviour.pullLine = true; };
     }},
};

// Only "1", "2" or "3" pass, giving an index from 0 to 2 into the tracks.
int trackIndex(const QString& token) {
    if (token != "1" && token != "2" && token != "3")
        fail(QStringLiteral("there is no track \"%1\"").arg(token));
    return token.toInt() - 1;
}

} // namespace

Scenario Scenario::parse(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Track text runs to the line's end, blanks included: blank tracks are 69 spaces.
    static const QRegularExpression trackText(QStringLiteral("^\\s*track\\s+(\\S+)\\s+text (.*)$"));
    static const QRegularExpression commandKey(QStringLiteral("^([A-Z]{2})(?:#([1-9][0-9]*))?$"));

    Scenario scenario;
    // Splitting at '\n' and then chopping a trailing '\r' reads both LF and CRLF texts.
    const QStringList lines = text.split('\n');
    for (qsizetype lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
        QString line = lines[lineIndex];
        if (line.endsWith('\r'))
            line.chop(1);
        const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
        // Blank lines and lines whose first word starts with '#' are skipped; a rule key such as
        // "RD#2" starts with a letter and is not skipped.
        if (words.isEmpty() || words[0].startsWith('#'))
            continue;
        try {
            CardSetup& card = scenario.card;
            // Matched on the whole line before the words, so the text keeps its blanks: "track 1
            // text  AB " stores " AB ", as only one space after "text" is taken. A hex line has no
            // "text " and falls through to the next branch.
            if (const auto track = trackText.match(line); track.hasMatch()) {
                card.content.tracks[trackIndex(track.captured(1))] =
                    cp932::encode(track.captured(2));
            } else if (words[0] == "track" && words.size() >= 3 && words[2] == "hex") {
                card.content.tracks[trackIndex(words[1])] = hexBytes(words.mid(3));
            } else if (words == QStringList{"card", "in"}) {
                card.place = CardPlace::Inside;
            } else if (words == QStringList{"card", "none"}) {
                card.place = CardPlace::Away;
            } else if (words.size() == 3 && words[0] == "insert" && words[1] == "after") {
                card.place = CardPlace::Offered;
                card.refusalsBeforeInsert = number(words[2]);
            } else if (const auto key = commandKey.match(words[0]); key.hasMatch()) {
                if (words.size() < 2)
                    fail(QStringLiteral("\"%1\" names no action").arg(words[0]));
                const QStringList args = words.mid(2);
                // With no "#n", the capture is empty and toInt gives 0, which marks a rule for
                // every occurrence.
                const int occurrence = key.captured(2).toInt();
                const auto* const action =
                    std::find_if(std::begin(actions), std::end(actions),
                                 [&](const Action& a) { return words[1] == a.name; });
                if (action == std::end(actions))
                    fail(QStringLiteral("unknown action \"%1\"").arg(words[1]));
                if (args.size() < action->minArgs || args.size() > action->maxArgs)
                    fail(QStringLiteral("wrong number of values for \"%1\"").arg(words[1]));
                scenario.rules.push_back(
                    {key.captured(1).toLatin1(), occurrence, action->make(args, occurrence != 0)});
            } else {
                fail(QStringLiteral("cannot read \"%1\"").arg(line.trimmed()));
            }
        } catch (const ScenarioError& error) {
            // Line numbers count from 1, and blank and comment lines count too.
            throw ScenarioError(QStringLiteral("line %1: %2")
                                    .arg(lineIndex + 1)
                                    .arg(QString::fromStdString(error.what()))
                                    .toStdString());
        }
    }
    return scenario;
}

// Scope 0 is applied first and the given occurrence second, so later closures overwrite earlier
// ones. With "RD status 21" and "RD#2 status 30", the second RD gets 30 and every other RD gets
// 21. Within one scope, a later line in the file wins.
Behaviour Scenario::behaviourFor(const QByteArray& echo, int occurrence) const {
    Behaviour behaviour;
    // Rules for every command with the echo first, so that one for this command wins.
    for (const int scope : {0, occurrence})
        for (const Rule& rule : rules)
            if (rule.echo == echo && rule.occurrence == scope)
                rule.apply(behaviour, occurrence);
    return behaviour;
}

} // namespace cardsim
