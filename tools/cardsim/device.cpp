#include "device.h"

#include <algorithm>
#include <array>
#include <utility>

namespace cardsim {

namespace {

const QByteArray StatusDone = "90";
const QByteArray StatusCardTakenIn = "20";
const QByteArray StatusNoCard = "21";

// Statuses with which the device reports a command carried out.
bool carriedOut(const QByteArray& echo, const QByteArray& status) {
    static const std::array<QByteArray, 4> done = {"90", "92", "94", "96"};
    return std::find(done.begin(), done.end(), status) != done.end() ||
           (echo == "CI" && status == StatusCardTakenIn);
}

// The track digit of "DT:n" and "WD:n/...", if the text has one.
std::optional<int> trackNumber(const QByteArray& text) {
    if (text.size() < 4 || text[2] != ':' || text[3] < '1' || text[3] > '3')
        return std::nullopt;
    return text[3] - '0';
}

Reply controlByte(char byte) {
    Reply reply;
    reply.bytes = QByteArray(1, byte);
    return reply;
}

// A reply shaped by the scenario's delay and noise for the command.
Reply shapedReply(const Behaviour& behaviour) {
    Reply reply;
    reply.delay = behaviour.delay;
    reply.noise = behaviour.noise;
    return reply;
}

QByteArray acknowledgement(Acknowledge kind) {
    switch (kind) {
    case Acknowledge::Ack:
        return QByteArray(1, Ack);
    case Acknowledge::Nak:
        return QByteArray(1, Nak);
    case Acknowledge::Eot:
        return QByteArray(1, Eot);
    case Acknowledge::Forget:
        return QByteArray(1, Nak);
    case Acknowledge::Silent:
    case Acknowledge::Unending:
        break;
    }
    return {};
}

} // namespace

Device::Device(Scenario scenario) : scenario(std::move(scenario)), theCard(this->scenario.card) {}

Reply Device::receive(const HostMessage& message) {
    switch (message.kind) {
    case HostMessage::Command:
        if (!message.checkByteOk) {
            // A garbled frame is refused and not carried out.
            pending.reset();
            return controlByte(Nak);
        }
        return command(message.text);
    case HostMessage::Poll:
        return poll();
    case HostMessage::EmptyCell: // nothing to print: the device has nothing to say
    case HostMessage::Stray:
        break;
    }
    return {};
}

Reply Device::command(const QByteArray& text) {
    const QByteArray echo = text.left(2);
    const Behaviour behaviour = scenario.behaviourFor(echo, ++occurrences[echo]);
    Reply reply = shapedReply(behaviour);
    lateCopy = std::exchange(answerToRepeat, {});
    if (behaviour.pullLine) {
        reply.pullLine = true;
        return reply;
    }
    if (behaviour.acknowledge == Acknowledge::Silent ||
        behaviour.acknowledge == Acknowledge::Forget) {
        pending.reset();
        reply.bytes = acknowledgement(behaviour.acknowledge);
        return reply;
    }
    if (behaviour.acknowledge == Acknowledge::Unending) {
        // The device babbles an answer that never ends; the command is lost in it.
        pending.reset();
        reply.bytes = QByteArray(1, Stx) + "A" + echo;
        reply.unending = true;
        return reply;
    }
    // The same frame again while its answer waits: the host took the reply for a refusal
    // and sent it once more. It is the same command, and is not carried out twice.
    if (pending && pending->commandText == text) {
        reply.bytes = acknowledgement(behaviour.acknowledge);
        return reply;
    }
    // CI asks whether a card is there even when the scenario dictates the answer, so
    // that the clerk's insertion counts every CI.
    const QByteArray ownStatus =
        echo == "CI" ? (theCard.readyForIntake() ? StatusCardTakenIn : StatusNoCard) : StatusDone;
    const QByteArray status = behaviour.status.value_or(ownStatus);
    const QByteArray finalText = "A" + echo + status + carryOut(echo, text, status, reply.events);
    pending = PendingAnswer{echo, text, finalText, behaviour, behaviour.busyAnswers};
    reply.bytes = acknowledgement(behaviour.acknowledge);
    return reply;
}

Reply Device::poll() {
    if (!lateCopy.isEmpty()) {
        // The answer before, once more, ahead of this command's own.
        Reply reply = pending ? shapedReply(pending->behaviour) : Reply{};
        reply.bytes = std::exchange(lateCopy, {});
        return reply;
    }
    if (!pending)
        return controlByte(Eot);
    PendingAnswer& answer = *pending;
    Reply reply = shapedReply(answer.behaviour);
    const bool spoil = answer.behaviour.spoilCheckByte;
    if (answer.busyLeft > 0) {
        --answer.busyLeft;
        reply.bytes = answerFrame("A" + answer.echo + answer.behaviour.busyStatus, spoil);
    } else {
        reply.bytes = answerFrame(answer.finalText, spoil);
        if (answer.behaviour.answerTwice)
            answerToRepeat = reply.bytes;
        pending.reset();
    }
    return reply;
}

// Does what the command asks of the card when the status says it was done; returns the
// further bytes of the answer.
QByteArray Device::carryOut(const QByteArray& echo, const QByteArray& text,
                            const QByteArray& status, std::vector<CardEvent>& events) {
    using Effect = QByteArray (Device::*)(const QByteArray&, std::vector<CardEvent>&);
    static const std::map<QByteArray, Effect> effects = {
        {"CI", &Device::intake},        {"WD", &Device::stageTrack},   {"WR", &Device::writeTracks},
        {"DT", &Device::readTrack},     {"PC", &Device::startSurface}, {"PD", &Device::printLine},
        {"PR", &Device::commitSurface}, {"CO", &Device::eject},
    };
    const auto effect = effects.find(echo);
    if (effect == effects.end() || !carriedOut(echo, status))
        return {};
    return (this->*effect->second)(text, events);
}

QByteArray Device::intake(const QByteArray&, std::vector<CardEvent>& events) {
    if (!theCard.inside()) {
        theCard.takeIn();
        events.push_back(CardInserted{});
    }
    return {};
}

QByteArray Device::stageTrack(const QByteArray& text, std::vector<CardEvent>&) {
    // "WD:n/" then the data
    if (const auto track = trackNumber(text); track && text.size() > 4 && text[4] == '/')
        theCard.stageTrack(*track, text.mid(5));
    return {};
}

QByteArray Device::writeTracks(const QByteArray&, std::vector<CardEvent>& events) {
    if (theCard.inside())
        if (TracksWritten written = theCard.writeStaged(); !written.tracks.empty())
            events.push_back(std::move(written));
    return {};
}

QByteArray Device::readTrack(const QByteArray& text, std::vector<CardEvent>&) {
    // The track digit, then what the track holds: the host takes its data from byte 7
    // of the answer on.
    const auto track = trackNumber(text);
    if (!track)
        return {};
    const QByteArray digit(1, text[3]);
    return theCard.inside() ? digit + theCard.track(*track) : digit;
}

QByteArray Device::startSurface(const QByteArray&, std::vector<CardEvent>&) {
    theCard.startSurface();
    return {};
}

QByteArray Device::printLine(const QByteArray& text, std::vector<CardEvent>&) {
    theCard.addLine(splitPrintLine(text));
    return {};
}

QByteArray Device::commitSurface(const QByteArray&, std::vector<CardEvent>& events) {
    if (theCard.inside())
        events.push_back(SurfacePrinted{theCard.commitSurface()});
    return {};
}

QByteArray Device::eject(const QByteArray&, std::vector<CardEvent>& events) {
    if (theCard.inside()) {
        theCard.eject();
        events.push_back(CardEjected{});
    }
    return {};
}

} // namespace cardsim
