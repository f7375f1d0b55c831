/*
 * Checks Scenario::parse and the Behaviour that behaviourFor returns for a command's echo and its
 * occurrence, counted from 1. A rule names a command, optionally with #n for a single occurrence,
 * followed by an action. Rules for all occurrences and for one occurrence are merged field by
 * field. The card lines fill the CardSetup. Any line that cannot be read throws a ScenarioError
 * whose message starts with its line number.
 */
#include "cardsim/scenario.h"

#include <gtest/gtest.h>

using namespace cardsim;
using namespace std::chrono_literals;

namespace {

// Gives "none" when no rule set a status, so a missing status can be compared as a string.
QByteArray statusOf(const Scenario& scenario, const char* echo, int occurrence) {
    return scenario.behaviourFor(echo, occurrence).status.value_or("none");
}

TEST(CardsimScenario, StatusesFollowTheCommandsInOrderAndTheLastRepeats) {
    // "21*2" repeats a status twice, so the list expands to 21, 21, 25, 20. Occurrences past the
    // end keep the last status, 20.
    const Scenario scenario = Scenario::parse("CI status 21*2 25 20\n");
    const char* expected[] = {"21", "21", "25", "20", "20", "20"};
    for (int occurrence = 1; occurrence <= 6; ++occurrence)
        EXPECT_EQ(statusOf(scenario, "CI", occurrence), expected[occurrence - 1]) << occurrence;
    // A command the scenario never names has no status.
    EXPECT_EQ(statusOf(scenario, "CO", 1), "none");
}

TEST(CardsimScenario, RuleForOneCommandOverridesTheRuleForAll) {
    // The single-occurrence rule comes first here, so the test shows that precedence does not
    // depend on line order.
    const Scenario scenario = Scenario::parse("PD#3 status 32\n"
                                              "PD status 92\n"
                                              "PD delay 40\n"
                                              "PD#3 silent\n");
    // Occurrence 2 has no #2 rule, so it takes only the rules for all PD commands.
    const Behaviour second = scenario.behaviourFor("PD", 2);
    EXPECT_EQ(second.status, QByteArray("92"));
    EXPECT_EQ(second.delay, 40ms);
    EXPECT_EQ(second.acknowledge, Acknowledge::Ack);
    // The #3 rule replaces only the fields it sets. The 40 ms delay still comes from the rule for
    // all PD commands.
    const Behaviour third = scenario.behaviourFor("PD", 3);
    EXPECT_EQ(third.status, QByteArray("32"));
    EXPECT_EQ(third.delay, 40ms);
    EXPECT_EQ(third.acknowledge, Acknowledge::Silent);
}

TEST(CardsimScenario, EveryActionShapesTheBehaviour) {
    // Indented comments, blank lines and a CRLF line ending are accepted by the parser.
    const Scenario scenario = Scenario::parse("  # faults, one per command\n"
                                              "\n"
                                              "MS busy 3\r\n"
                                              "WR busy 2 01\n"
                                              "CI nak\n"
                                              "CO eot\n"
                                              "CO#2 ack\n"
                                              "CO#3 forget\n"
                                              "DT badbcc\n"
                                              "DT#2 twice\n"
                                              "PC noise 41 ff00\n"
                                              "CL close\n"
                                              "PR unending\n");
    EXPECT_EQ(scenario.behaviourFor("MS", 1).busyAnswers, 3);
    // busy with only a count falls back to status "00".
    EXPECT_EQ(scenario.behaviourFor("MS", 1).busyStatus, "00");
    EXPECT_EQ(scenario.behaviourFor("WR", 1).busyAnswers, 2);
    EXPECT_EQ(scenario.behaviourFor("WR", 1).busyStatus, "01");
    EXPECT_EQ(scenario.behaviourFor("CI", 1).acknowledge, Acknowledge::Nak);
    EXPECT_EQ(scenario.behaviourFor("CO", 1).acknowledge, Acknowledge::Eot);
    EXPECT_EQ(scenario.behaviourFor("CO", 2).acknowledge, Acknowledge::Ack);
    EXPECT_EQ(scenario.behaviourFor("CO", 3).acknowledge, Acknowledge::Forget);
    EXPECT_TRUE(scenario.behaviourFor("DT", 1).spoilCheckByte);
    EXPECT_FALSE(scenario.behaviourFor("DT", 1).answerTwice);
    EXPECT_TRUE(scenario.behaviourFor("DT", 2).answerTwice);
    // The noise hex values are joined together, whatever their grouping or letter case.
    EXPECT_EQ(scenario.behaviourFor("PC", 1).noise, QByteArray::fromHex("41ff00"));
    EXPECT_TRUE(scenario.behaviourFor("CL", 1).pullLine);
    EXPECT_EQ(scenario.behaviourFor("PR", 1).acknowledge, Acknowledge::Unending);

    // PA has no rule, so all its fields stay at their defaults.
    const Behaviour untouched = scenario.behaviourFor("PA", 1);
    EXPECT_FALSE(untouched.status);
    EXPECT_EQ(untouched.busyAnswers, 0);
    EXPECT_EQ(untouched.delay, 0ms);
    EXPECT_EQ(untouched.acknowledge, Acknowledge::Ack);
    EXPECT_FALSE(untouched.spoilCheckByte || untouched.answerTwice || untouched.pullLine ||
                 !untouched.noise.isEmpty());
}

TEST(CardsimScenario, CardSetup) {
    // An empty scenario still gives a full card setup.
    const CardSetup byDefault = Scenario::parse("").card;
    EXPECT_EQ(byDefault.place, CardPlace::Offered);
    EXPECT_EQ(byDefault.refusalsBeforeInsert, 0);
    EXPECT_EQ(byDefault.content, CardContent{}) << "a blank card";

    // Track text keeps its blanks to the line's end and is stored as CP932.
    const CardSetup card = Scenario::parse("card in\n"
                                           "track 1 text 会員 A  \n"
                                           "track 3 hex 3B 31 3f\n")
                               .card;
    EXPECT_EQ(card.place, CardPlace::Inside);
    // tracks[0] holds track 1, and the trailing blanks survive in the bytes.
    EXPECT_EQ(card.content.tracks[0], QByteArray::fromHex("89EF88F5204120 20"));
    EXPECT_EQ(card.content.tracks[1], QByteArray());
    // Hex values in either letter case are read as raw bytes, separated by blanks.
    EXPECT_EQ(card.content.tracks[2], QByteArray(";1?"));

    // An insert-after count puts the card back on offer even after "card in", and records the
    // number of refusals.
    const CardSetup later = Scenario::parse("card in\ninsert after 4\n").card;
    EXPECT_EQ(later.place, CardPlace::Offered);
    EXPECT_EQ(later.refusalsBeforeInsert, 4);

    EXPECT_EQ(Scenario::parse("card none\n").card.place, CardPlace::Away);
}

TEST(CardsimScenario, FaultsNameTheirLine) {
    const struct {
        QString text;
        const char* message;
    } cases[] = {
        {"CI status 2", "line 1: \"2\" is not a two-character status"},
        {"\nCI status 21*x", "line 2: \"x\" is not a count"},
        {"CI status 21*0", "line 1: \"21*0\" repeats a status no times"},
        {"CI#2 status 21 20", "line 1: a rule for one command takes one status"},
        {"CI#0 nak", "line 1: cannot read \"CI#0 nak\""},
        {"ci nak", "line 1: cannot read \"ci nak\""},
        {"CI", "line 1: \"CI\" names no action"},
        {"CI shout", "line 1: unknown action \"shout\""},
        {"CI delay", "line 1: wrong number of values for \"delay\""},
        {"CI silent now", "line 1: wrong number of values for \"silent\""},
        {"DT twice 2", "line 1: wrong number of values for \"twice\""},
        {"DT unending 5", "line 1: wrong number of values for \"unending\""},
        {"CI delay -5", "line 1: \"-5\" is not a count"},
        {"CI noise 4", "line 1: \"4\" is not a row of hex bytes"},
        {"track 4 text x", "line 1: there is no track \"4\""},
        {"track 2 hex zz", "line 1: \"zz\" is not a row of hex bytes"},
        {"insert after many", "line 1: \"many\" is not a count"},
        {"card maybe", "line 1: cannot read \"card maybe\""},
    };
    // ADD_FAILURE lets the loop go on after a case that parsed, so every message is still checked.
    // An exception of any other type ends the test as an error.
    for (const auto& c : cases) {
        try {
            Scenario::parse(c.text);
            ADD_FAILURE() << "accepted: " << c.text.toStdString();
        } catch (const ScenarioError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

} // namespace
