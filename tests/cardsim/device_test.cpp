/*
 * Unit tests for Device, which takes parsed host messages and returns Reply values. A Reply
 * carries the bytes, any card events, and shaping such as delay, noise, an unending flag and a
 * line pull. A command is acknowledged at once and its answer waits for the next poll. A poll with
 * nothing waiting gets EOT. Scenario lines decide intake, status codes, busy answers and
 * acknowledgement faults. A "#n" after a command name applies a line to the nth counted copy of
 * that command.
 */
#include "cardsim/device.h"

#include <gtest/gtest.h>

using namespace cardsim;
using namespace std::chrono_literals;

namespace {

const QByteArray AckByte(1, Ack);
const QByteArray NakByte(1, Nak);
const QByteArray EotByte(1, Eot);

// A well-formed command frame as the host sends it.
HostMessage command(const QByteArray& text) {
    // Same framing as the parser's output: the opening bytes, the text, the closing byte and the
    // check byte of the text, with checkByteOk set.
    QByteArray bytes = QByteArray("\x04\x02") + text + '\x03';
    bytes.append(checkByte(text));
    return {HostMessage::Command, bytes, text, true};
}

// A poll is a bare two-byte message with no text.
const HostMessage Poll{HostMessage::Poll, "\x04\x05", {}, true};

// Pairs the command's immediate reply, ACK or a fault, with the answer fetched by the poll that
// follows.
struct Exchange {
    Reply acknowledgement;
    Reply answer;
};

// A command and the poll that fetches its answer.
Exchange exchange(Device& device, const QByteArray& text) {
    Reply acknowledgement = device.receive(command(text));
    // The acknowledgement is taken before the poll is sent, because the answer is only queued once
    // the command has been received.
    return {std::move(acknowledgement), device.receive(Poll)};
}

// Strips STX from the front and the closing byte and check byte from the end. For "ACI20" framed
// as 8 bytes, mid(1, 5) gives "ACI20".
QByteArray answerText(const Reply& reply) {
    EXPECT_GE(reply.bytes.size(), 3) << reply.bytes.toHex(' ').constData();
    EXPECT_EQ(reply.bytes.front(), Stx);
    return reply.bytes.mid(1, reply.bytes.size() - 3);
}

Device deviceWith(const QString& scenarioText) {
    return Device(Scenario::parse(scenarioText));
}

TEST(CardsimDevice, AcknowledgesThenAnswersOnThePoll) {
    Device device = deviceWith("card in");
    // MS is answered with status 90, the status that the other successful commands here also
    // return.
    const Exchange ms = exchange(device, "MS:H7C7Z0K1M0F1N0X0Y6");
    EXPECT_EQ(ms.acknowledgement.bytes, AckByte);
    EXPECT_EQ(ms.answer.bytes, answerFrame("AMS90"));
    // Nothing left to say: a further poll gets EOT.
    EXPECT_EQ(device.receive(Poll).bytes, EotByte);
}

TEST(CardsimDevice, CardIsTakenInAfterTheRefusedIntakes) {
    Device device = deviceWith("insert after 2");
    // "insert after 2" means the first two CI are refused with status 21 and raise no event.
    for (int refused = 0; refused < 2; ++refused) {
        const Exchange ci = exchange(device, "CI");
        EXPECT_EQ(answerText(ci.answer), "ACI21");
        EXPECT_TRUE(ci.acknowledgement.events.empty());
    }
    const Exchange taken = exchange(device, "CI");
    EXPECT_EQ(answerText(taken.answer), "ACI20");
    ASSERT_EQ(taken.acknowledgement.events.size(), 1u);
    // Only the intake that actually takes the card reports CardInserted.
    EXPECT_TRUE(std::holds_alternative<CardInserted>(taken.acknowledgement.events[0]));
    EXPECT_TRUE(device.card().inside());
    // In the slot already: taken, and not inserted twice.
    EXPECT_EQ(answerText(exchange(device, "CI").answer), "ACI20");
}

TEST(CardsimDevice, WithoutACardIntakeIsRefusedForEver) {
    Device device = deviceWith("card none");
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_EQ(answerText(exchange(device, "CI").answer), "ACI21");
    EXPECT_FALSE(device.card().inside());
}

// "25*2 20" lists the statuses for the CI answers in turn: 25 twice, then 20. Only status 20 takes
// the card in.
TEST(CardsimDevice, ScenarioStatusDecidesWhetherTheCommandIsCarriedOut) {
    // The clerk has the card ready, but the first two intakes are answered "busy slot".
    Device device = deviceWith("CI status 25*2 20\nCO status 32");
    EXPECT_EQ(answerText(exchange(device, "CI").answer), "ACI25");
    EXPECT_FALSE(device.card().inside());
    EXPECT_EQ(answerText(exchange(device, "CI").answer), "ACI25");
    EXPECT_EQ(answerText(exchange(device, "CI").answer), "ACI20");
    EXPECT_TRUE(device.card().inside());
    // An eject that failed leaves the card where it is.
    const Exchange co = exchange(device, "CO");
    EXPECT_EQ(answerText(co.answer), "ACO32");
    EXPECT_TRUE(co.acknowledgement.events.empty());
    // A non-success status on CO means no CardEjected event and no change of place.
    EXPECT_TRUE(device.card().inside());
}

TEST(CardsimDevice, TracksAreWrittenByWrAndReadBackFromByteSeven) {
    Device device = deviceWith("card in\ntrack 1 text %B1234\ntrack 3 hex 3B 39 3F");
    // WD only stages data for a track; nothing reaches the card until WR.
    exchange(device, "WD:2/;0000123=N?");
    // Track 3 is overwritten with a single space, which replaces the scenario's hex content.
    exchange(device, "WD:3/ ");
    EXPECT_EQ(device.card().track(2), QByteArray()) << "staged data reach the card only on WR";

    const Exchange wr = exchange(device, "WR");
    EXPECT_EQ(answerText(wr.answer), "AWR90");
    ASSERT_EQ(wr.acknowledgement.events.size(), 1u);
    const auto& written = std::get<TracksWritten>(wr.acknowledgement.events[0]);
    using Track = std::pair<int, QByteArray>;
    // The event lists the staged tracks in ascending track order, each with the bytes written.
    EXPECT_EQ(written.tracks, (std::vector<Track>{{2, ";0000123=N?"}, {3, " "}}));

    // "A", echo, status, track digit, then the track from byte 7.
    EXPECT_EQ(answerText(exchange(device, "DT:2").answer), "ADT902;0000123=N?");
    // Track 1 was never staged, so it still holds its scenario text.
    EXPECT_EQ(answerText(exchange(device, "DT:1").answer), "ADT901%B1234");
    EXPECT_EQ(answerText(exchange(device, "DT:3").answer), "ADT903 ");
    // Nothing staged since: a second WR writes nothing.
    EXPECT_TRUE(exchange(device, "WR").acknowledgement.events.empty());
}

TEST(CardsimDevice, AnEmptySlotHasNoTracksToRead) {
    // Without "card in" the card is not in the device, so the scenario's track 2 is not readable
    // and DT returns only the status and track digit.
    Device device = deviceWith("track 2 text ;42?");
    EXPECT_EQ(answerText(exchange(device, "DT:2").answer), "ADT902");
}

TEST(CardsimDevice, PrintedSurfaceKeepsPositionsAndDeviceText) {
    Device device = deviceWith("card in");
    // PC starts a new surface; each PD adds one line; PR prints them all at once.
    exchange(device, "PC");
    exchange(device, "PD:0/06/4/No Data");
    // The device text here holds escape sequences, split into several literals so that the hex
    // escape does not swallow the letters after it.
    exchange(device, "PD:0/184/172/\x1B"
                     "e22\x1BK;a\x1BH\x1B"
                     "e11");
    // A line with empty text is still sent and still stands on the card, with no cells.
    exchange(device, "PD:0/20/25/");
    // "x" is not a readable position: the line is reported in the print event but left off the
    // card.
    exchange(device, "PD:0/x/25/Lost");
    const Exchange pr = exchange(device, "PR");
    ASSERT_EQ(pr.acknowledgement.events.size(), 1u);
    // The event keeps each line as its header, everything up to the last slash, plus its raw
    // device text.
    const std::vector<PrintLine> sent = {
        {"PD:0/06/4/", "No Data"},
        {"PD:0/184/172/", "\x1B"
                          "e22\x1BK;a\x1BH\x1B"
                          "e11"},
        {"PD:0/20/25/", ""},
        {"PD:0/x/25/", "Lost"},
    };
    EXPECT_EQ(std::get<SurfacePrinted>(pr.acknowledgement.events[0]).lines, sent);
    // On the card: the lines as read, where they stand; one without a readable position
    // is nowhere on it.
    const std::vector<SurfaceLine> onTheCard = {
        {6, 4, {{{1, 1}, "No Data"}}},
        {184, 172, {{{2, 2}, QString::fromUtf8("氏")}}},
        {20, 25, {}},
    };
    EXPECT_EQ(device.card().surface(), onTheCard);

    // A new surface replaces the old one as a whole.
    exchange(device, "PC");
    exchange(device, "PD:0/06/292/Z");
    exchange(device, "PR");
    // After a second PC and PR, only the new line remains; nothing of the earlier surface is
    // merged in.
    EXPECT_EQ(device.card().surface(), (std::vector<SurfaceLine>{{6, 292, {{{1, 1}, "Z"}}}}));
}

TEST(CardsimDevice, EjectedCardComesBackAtTheNextIntake) {
    Device device = deviceWith("card in");
    const Exchange co = exchange(device, "CO");
    ASSERT_EQ(co.acknowledgement.events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<CardEjected>(co.acknowledgement.events[0]));
    EXPECT_FALSE(device.card().inside());
    // A CO with the card already out has nothing to eject and raises no event.
    EXPECT_TRUE(exchange(device, "CO").acknowledgement.events.empty()) << "nothing to eject";
    // The ejected card sits at the slot, so the next CI takes it back with status 20.
    EXPECT_EQ(answerText(exchange(device, "CI").answer), "ACI20");
}

TEST(CardsimDevice, BusyAnswersComeBeforeTheFinalOne) {
    // "busy 2" puts two busy answers before the final one. "WR#2 busy 1 05" gives only the second
    // WR one busy answer, with status 05.
    Device device = deviceWith("card in\nWR busy 2\nWR#2 busy 1 05");
    EXPECT_EQ(device.receive(command("WR")).bytes, AckByte);
    // Each busy answer, status 00 here, is fetched by its own poll; the final status 90 comes
    // after them.
    EXPECT_EQ(answerText(device.receive(Poll)), "AWR00");
    EXPECT_EQ(answerText(device.receive(Poll)), "AWR00");
    EXPECT_EQ(answerText(device.receive(Poll)), "AWR90");
    // After the final answer the queue is empty and a poll gets EOT.
    EXPECT_EQ(device.receive(Poll).bytes, EotByte);

    device.receive(command("WR"));
    // The second WR's busy answer carries the scenario's status 05 instead of 00.
    EXPECT_EQ(answerText(device.receive(Poll)), "AWR05");
    EXPECT_EQ(answerText(device.receive(Poll)), "AWR90");
}

TEST(CardsimDevice, AcknowledgementFaults) {
    const struct {
        const char* scenario;
        QByteArray acknowledgement;
        // The answer to the poll shows whether the command ran: a real answer means it was carried
        // out, and EOT means it was not.
        QByteArray answerToPoll; // still carried out after NAK or EOT; forgotten when silent
        bool unending = false;   // the acknowledgement starts an answer that runs on for ever
    } cases[] = {
        {"CO nak", NakByte, answerFrame("ACO90")},
        {"CO eot", EotByte, answerFrame("ACO90")},
        {"CO silent", QByteArray(), EotByte},
        {"CO forget", NakByte, EotByte},
        {"CO unending", QByteArray(1, Stx) + "ACO", EotByte, true},
    };
    for (const auto& c : cases) {
        Device device = deviceWith(QString("card in\n") + c.scenario);
        const Exchange co = exchange(device, "CO");
        EXPECT_EQ(co.acknowledgement.bytes, c.acknowledgement) << c.scenario;
        EXPECT_EQ(co.acknowledgement.unending, c.unending) << c.scenario;
        EXPECT_EQ(co.answer.bytes, c.answerToPoll) << c.scenario;
        // The card stays inside exactly in the cases where the poll found no answer, because CO
        // did not run.
        EXPECT_EQ(device.card().inside(), c.answerToPoll == EotByte) << c.scenario;
    }
}

TEST(CardsimDevice, AForgottenFrameIsCountedAndTheNextCopyCarriedOut) {
    // CO#1 applies only to the first CO the device counts.
    Device device = deviceWith("card in\nCO#1 forget");
    EXPECT_EQ(device.receive(command("CO")).bytes, NakByte);
    EXPECT_TRUE(device.card().inside());
    // The forgotten copy was counted, so this CO is the second and runs normally.
    const Exchange again = exchange(device, "CO");
    EXPECT_EQ(again.acknowledgement.bytes, AckByte);
    EXPECT_EQ(answerText(again.answer), "ACO90");
    EXPECT_FALSE(device.card().inside());
}

// The host sends a frame again after a NAK; a device that carried it out all the same
// holds its answer and does not carry it out twice.
TEST(CardsimDevice, TheSameFrameAgainWhileItsAnswerWaitsIsCarriedOutOnce) {
    // Every PD is answered with NAK, yet it is still carried out and its answer held.
    Device device = deviceWith("card in\nPD nak");
    exchange(device, "PC");
    // The repeated copies match the held, unfetched command, so each is NAKed again and none of
    // them adds a print line.
    for (int copy = 0; copy < 4; ++copy)
        EXPECT_EQ(device.receive(command("PD:0/06/4/A")).bytes, NakByte) << copy;
    EXPECT_EQ(answerText(device.receive(Poll)), "APD90");
    // Only one answer was held for the four copies.
    EXPECT_EQ(device.receive(Poll).bytes, EotByte);
    // Once fetched, the same text is a new command.
    exchange(device, "PD:0/06/4/A");
    const Exchange pr = exchange(device, "PR");
    ASSERT_EQ(pr.acknowledgement.events.size(), 1u);
    EXPECT_EQ(std::get<SurfacePrinted>(pr.acknowledgement.events[0]).lines,
              (std::vector<PrintLine>(2, {"PD:0/06/4/", "A"})));
}

TEST(CardsimDevice, AnAnswerSentTwiceComesAgainAtTheNextCommandsFirstPoll) {
    // "DT#1 twice" repeats the first DT's answer. "DT badbcc" spoils the check byte of every DT
    // answer, which is why answerFrame is called with true.
    Device device =
        deviceWith("card in\ntrack 2 text ;2?\ntrack 1 text %1?\nDT#1 twice\nDT badbcc");
    const QByteArray track2 = exchange(device, "DT:2").answer.bytes;
    // The copy is not sent on this command's polls.
    EXPECT_EQ(track2, answerFrame("ADT902;2?", true));
    // Nothing more until the next command.
    EXPECT_EQ(device.receive(Poll).bytes, EotByte);
    EXPECT_EQ(device.receive(command("DT:1")).bytes, AckByte);
    // The repeated answer comes first on the next command's first poll, before that command's own
    // answer.
    EXPECT_EQ(device.receive(Poll).bytes, track2);
    EXPECT_EQ(device.receive(Poll).bytes, answerFrame("ADT901%1?", true));
    EXPECT_EQ(device.receive(Poll).bytes, EotByte);
    // Only the first DT answers twice.
    device.receive(command("DT:3"));
    EXPECT_EQ(answerText(device.receive(Poll)), "ADT903");
}

TEST(CardsimDevice, ClosingTheLineLosesALateCopy) {
    // With "twice", the CO answer would normally come again at the next command's first poll.
    Device device = deviceWith("card in\nCO twice");
    exchange(device, "CO");
    // Closing the line drops the pending copy, so CL's first poll gets its own answer.
    device.lineClosed();
    EXPECT_EQ(answerText(exchange(device, "CL").answer), "ACL90");
}

TEST(CardsimDevice, DelayNoiseAndSpoiltCheckByteShapeEveryReplyOfTheCommand) {
    // Delay, noise and the spoilt check byte apply to every reply of MS: the ACK, the busy answer
    // and the final answer.
    Device device = deviceWith("MS delay 250\nMS noise 41 42\nMS badbcc\nMS busy 1");
    const Reply acknowledgement = device.receive(command("MS"));
    EXPECT_EQ(acknowledgement.delay, 250ms);
    // The scenario gives the noise as hex bytes; the reply holds the raw bytes.
    EXPECT_EQ(acknowledgement.noise, "AB");
    EXPECT_EQ(acknowledgement.bytes, AckByte);
    for (const char* text : {"AMS00", "AMS90"}) {
        const Reply answer = device.receive(Poll);
        EXPECT_EQ(answer.delay, 250ms);
        EXPECT_EQ(answer.noise, "AB");
        EXPECT_EQ(answer.bytes, answerFrame(text, true));
        // The spoilt frame differs from the correct one, so the spoiling is checked and not only
        // the equality with answerFrame(text, true).
        EXPECT_NE(answer.bytes, answerFrame(text));
    }
    // The plain EOT to an idle poll is the device's own, unshaped.
    const Reply idle = device.receive(Poll);
    // The idle EOT belongs to no command, so it has no delay and no noise.
    EXPECT_EQ(idle.delay, 0ms);
    EXPECT_TRUE(idle.noise.isEmpty());
}

TEST(CardsimDevice, GarbledFrameIsRefusedAndNotCarriedOut) {
    Device device = deviceWith("card in");
    HostMessage garbled = command("CO");
    // The text and bytes are a valid CO frame; only the flag marks the check byte as wrong.
    garbled.checkByteOk = false;
    EXPECT_EQ(device.receive(garbled).bytes, NakByte);
    EXPECT_TRUE(device.card().inside());
    EXPECT_EQ(device.receive(Poll).bytes, EotByte);
    // Not counted either: the next CO is the first one.
    Device counted = deviceWith("card in\nCO#1 status 32");
    counted.receive(garbled);
    EXPECT_EQ(answerText(exchange(counted, "CO").answer), "ACO32");
}

TEST(CardsimDevice, EmptyPrintCellAndStrayBytesGetNoReply) {
    Device device = deviceWith("card in");
    // An empty print cell and a stray byte are swallowed, with no ACK, NAK or EOT.
    EXPECT_TRUE(
        device.receive({HostMessage::EmptyCell, QByteArray(1, Nul), {}, true}).bytes.isEmpty());
    EXPECT_TRUE(device.receive({HostMessage::Stray, "A", {}, true}).bytes.isEmpty());
}

TEST(CardsimDevice, PulledLineOnTheNamedCommand) {
    // "PD#2 close" pulls the line only on the second PD.
    Device device = deviceWith("card in\nPD#2 close");
    EXPECT_FALSE(device.receive(command("PD:0/06/4/A")).pullLine);
    const Reply pulled = device.receive(command("PD:0/06/34/B"));
    EXPECT_TRUE(pulled.pullLine);
    // A pulled line sends no reply bytes.
    EXPECT_TRUE(pulled.bytes.isEmpty());
}

TEST(CardsimDevice, ClosingTheLineLosesTheUnfetchedAnswer) {
    Device device = deviceWith("card in");
    // The CO is acknowledged, and its answer is waiting when the line closes.
    device.receive(command("CO"));
    device.lineClosed();
    // Closing the line discards the queued answer, so the poll afterwards finds nothing.
    EXPECT_EQ(device.receive(Poll).bytes, EotByte);
}

} // namespace
