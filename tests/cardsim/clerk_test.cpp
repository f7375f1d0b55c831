/*
 * Tests the counter clerk, whose console commands are insert, remove and status, against a device
 * built from a scenario. Each test checks the clerk's answer line and where the card ends up. A
 * Counter pairs a Device with a Clerk built on that device's card. Framed device commands, each
 * followed by a poll through answeredStatus, show the clerk's hands and the device's intake acting
 * on the same card. A clerk answer holds an optional event, and a test here expects one exactly
 * when the line starts with "ok:".
 */
#include "cardsim/clerk.h"
#include "cardsim/device.h"

#include <gtest/gtest.h>

using namespace cardsim;

namespace {

// Builds a command the way the parser would deliver it: the two opening bytes, the text, the
// closing byte, then checkByte of the text, with the check marked as good.
HostMessage command(const QByteArray& text) {
    // The check byte is appended after the closing byte, so it covers only what checkByte computes
    // from the text.
    QByteArray bytes = QByteArray("\x04\x02") + text + '\x03';
    bytes.append(checkByte(text));
    return {HostMessage::Command, bytes, text, true};
}

// The status of the device's answer to a command: "20" taken in, "21" no card.
QByteArray answeredStatus(Device& device, const QByteArray& text) {
    // The command's own reply is the acknowledgement and is dropped here; the answer comes only on
    // the poll that follows.
    device.receive(command(text));
    const QByteArray answer = device.receive({HostMessage::Poll, "\x04\x05", {}, true}).bytes;
    // An answer frame starts with STX, 'A' and the two echoed command letters, so bytes 4 and 5
    // are the status digits. For example, "ACI20" framed gives "20".
    return answer.mid(4, 2);
}

// device is declared before clerk, so it is built first; the clerk's initializer reads
// device.card(), which would not exist yet if the order were swapped.
struct Counter {
    Device device;
    Clerk clerk;
    explicit Counter(const QString& scenario, NextCard next = NextCard::BlankCard)
        : device(Scenario::parse(scenario)), clerk(device.card(), next) {}
    // Dereferences the optional answer, so it is only for lines that are real commands; a blank
    // line would give no answer to dereference.
    QString say(const char* line) { return clerk.command(QString::fromLatin1(line))->line; }
};

// Covers each clerk command with the card inside, offered, absent, or ejected by a CO, plus
// commands that are not recognized.
TEST(CardsimClerk, EachCommandAtEachPlaceOfTheCard) {
    const QString Offered = "ok: card offered at the slot; the next CI takes it";
    const QString Removed = "ok: card taken away from the slot";
    // One row per case: the scenario, an optional device command run first, the clerk line, the
    // expected answer and the card's place afterwards.
    const struct {
        const char* scenario;
        QByteArray deviceCommand; // carried out first, if any
        const char* command;
        QString answer;
        CardPlace placeAfter;
    } cases[] = {
        {"card in", {}, "insert", "error: a card is inside the device already", CardPlace::Inside},
        {"card in",
         {},
         "remove",
         "error: the card is inside the device and cannot be pulled out by hand; "
         "an eject (CO) brings it out",
         CardPlace::Inside},
        {"insert after 3", {}, "insert", Offered, CardPlace::Offered},
        {"insert after 3", {}, "remove", Removed, CardPlace::Away},
        {"card none", {}, "insert", Offered, CardPlace::Offered},
        {"card none", {}, "remove", "error: there is no card at the slot", CardPlace::Away},
        {"card in", "CO", "insert", Offered, CardPlace::Offered},
        {"card in", "CO", "remove", Removed, CardPlace::Away},
        {"card in",
         {},
         "eject",
         "error: unknown command \"eject\" (insert, remove, status)",
         CardPlace::Inside},
        {"card in",
         {},
         "  status  now",
         "error: unknown command \"status  now\" (insert, remove, status)",
         CardPlace::Inside},
    };
    // Each case gets a fresh Counter, so no card state leaks from one row to the next.
    for (const auto& c : cases) {
        Counter counter(c.scenario);
        // Only the ejected-card rows run a device command. CO brings the card out, and the clerk
        // can then push it back in or take it away.
        if (!c.deviceCommand.isEmpty())
            answeredStatus(counter.device, c.deviceCommand);
        // The last two rows show that the clerk trims outer spaces but keeps inner ones, and
        // quotes the trimmed text in its error.
        const std::optional<ClerkAnswer> answer = counter.clerk.command(QString(c.command));
        ASSERT_TRUE(answer) << c.scenario << " / " << c.command;
        EXPECT_EQ(answer->line, c.answer) << c.scenario << " / " << c.command;
        EXPECT_EQ(counter.device.card().place(), c.placeAfter) << c.scenario << " / " << c.command;
        // Only a change of place is an event on the card.
        const bool moved = answer->line.startsWith("ok:");
        // Errors and refused moves carry no event, and every "ok:" answer carries one.
        EXPECT_EQ(answer->event.has_value(), moved) << c.scenario << " / " << c.command;
        if (moved) {
            // insert must give a CardOffered event; remove must give some other alternative.
            EXPECT_EQ(std::holds_alternative<CardOffered>(*answer->event),
                      QString(c.command) == "insert");
        }
    }
}

// Empty or whitespace-only lines, a lone carriage return included, give no answer at all rather
// than an error.
TEST(CardsimClerk, BlankLinesAreNoCommand) {
    Counter counter("card in");
    EXPECT_FALSE(counter.clerk.command(u""));
    EXPECT_FALSE(counter.clerk.command(u"  \r"));
    // A trailing carriage return is stripped, so a CRLF console line still reads as status.
    EXPECT_EQ(counter.say("status\r"), "status: card inside the device; tracks 1/2/3: 0/0/0 "
                                       "bytes; 0 lines printed");
}

TEST(CardsimClerk, StatusSaysWhereTheCardIsAndWhatItHolds) {
    // The track 2 text is 14 bytes and the track 3 hex lists 2 bytes, which gives the 0/14/2 in
    // every status line below.
    Counter counter("insert after 2\ntrack 2 text ;0000012345=N?\ntrack 3 hex 3B 3F");
    EXPECT_EQ(counter.say("status"), "status: card offered at the slot after 2 more refused CI; "
                                     "tracks 1/2/3: 0/14/2 bytes; 0 lines printed");
    // Each refused CI counts down the scenario's wait, so after two refusals the status no longer
    // mentions any more to refuse.
    answeredStatus(counter.device, "CI");
    answeredStatus(counter.device, "CI");
    EXPECT_EQ(counter.say("status"), "status: card offered at the slot; "
                                     "tracks 1/2/3: 0/14/2 bytes; 0 lines printed");
    // CI takes the card in. The two PD lines are then printed by PR, which gives "2 lines
    // printed".
    for (const QByteArray text : {"CI", "PC", "PD:0/06/4/No Data", "PD:0/06/34/1", "PR"})
        answeredStatus(counter.device, text);
    EXPECT_EQ(counter.say("status"), "status: card inside the device; "
                                     "tracks 1/2/3: 0/14/2 bytes; 2 lines printed");
    answeredStatus(counter.device, "CO");
    EXPECT_EQ(counter.say("status"), "status: card ejected, at the slot; "
                                     "tracks 1/2/3: 0/14/2 bytes; 2 lines printed");
    // Once the card is taken away, status reports only its absence, with no track or print counts.
    counter.say("remove");
    EXPECT_EQ(counter.say("status"), "status: no card at the slot");
}

// The clerk's card meets the device's intake: a card taken away is not there for a CI, a
// card offered is taken at once, whatever the scenario's clerk would have waited for.
TEST(CardsimClerk, IntakeFollowsTheClerksHands) {
    // The scenario would refuse five intakes before the card arrives; the clerk's insert below
    // overrides that wait.
    Counter counter("insert after 5");
    EXPECT_EQ(answeredStatus(counter.device, "CI"), "21");
    counter.say("insert");
    EXPECT_EQ(answeredStatus(counter.device, "CI"), "20");
    EXPECT_TRUE(counter.device.card().inside());

    // The card has to be ejected before remove can take it from the slot.
    answeredStatus(counter.device, "CO");
    counter.say("remove");
    // After a remove no CI can take a card, however many times it is tried, until the clerk
    // inserts again.
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(answeredStatus(counter.device, "CI"), "21") << attempt;
    counter.say("insert");
    EXPECT_EQ(answeredStatus(counter.device, "CI"), "20");
}

// Runs the same steps once with each NextCard choice, to show that the choice matters only for a
// fresh insert after a remove.
TEST(CardsimClerk, AfterRemovalInsertBringsTheSameCardOnlyWhenItIsKept) {
    for (const NextCard next : {NextCard::SameCard, NextCard::BlankCard}) {
        Counter counter("card in\ntrack 2 text ;42?", next);
        // Writes track 1, prints one surface line and ejects, so the card has content that differs
        // from a blank card.
        for (const QByteArray text : {"WD:1/%A?", "WR", "PC", "PD:0/06/4/No Data", "PR", "CO"})
            answeredStatus(counter.device, text);
        const CardContent written = counter.device.card().content();
        // tracks is indexed from zero, so track 1 written by WD:1 is at index 0.
        ASSERT_EQ(written.tracks[0], "%A?");
        ASSERT_EQ(written.surface.size(), 1u);

        // The card was ejected, not removed, so this insert pushes the same card back whatever
        // NextCard says.
        counter.say("insert"); // the ejected card, pushed back: always the same card
        EXPECT_EQ(counter.device.card().content(), written);
        counter.say("remove");
        counter.say("insert");
        // After a real removal, SameCard brings the written card back and BlankCard brings an
        // empty CardContent.
        EXPECT_EQ(counter.device.card().content(),
                  next == NextCard::SameCard ? written : CardContent{});
        // In both cases the offered card is taken by the next intake.
        EXPECT_EQ(answeredStatus(counter.device, "CI"), "20");
    }
}

} // namespace
