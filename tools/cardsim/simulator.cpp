/*
 * Runs the simulated device over a pseudo-terminal line. Host bytes read from the line are queued
 * with the time their last bit would arrive, then fed one at a time to the parser once due. Each
 * whole message goes to the device, and its reply is queued as outgoing entries with a due time.
 * run() loops in a fixed order: take due arrivals, settle a pending host close, send due output,
 * then sleep in ppoll() until the earliest deadline from nextDeadline(). A host close clears the
 * parser, the device's line state and all pending output, while clerk commands from the console
 * are answered line by line.
 */
#include "simulator.h"

#include "card_file.h"
#include "picture.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <unistd.h>
#include <utility>

namespace cardsim {

namespace {

using namespace std::chrono_literals;

// 11 bits at 9600 baud.
constexpr auto ByteTime = std::chrono::nanoseconds(11'000'000'000 / 9600);

// An answer that never ends goes out this much at a time when unpaced: enough to keep the
// host busy, little enough that the simulator turns to the line's other events between.
constexpr qsizetype UnendingBlock = 4096;

// Bytes the host wrote just before closing may reach the master a moment after the
// close is announced; they still belong in the transcript.
constexpr auto CloseSettleTime = 20ms;

} // namespace

// The clerk reads this->options, not the parameter, because by then the parameter has been moved
// into the member, which is declared before clerk. With no card file the clerk gets
// NextCard::BlankCard, otherwise NextCard::SameCard.
Simulator::Simulator(PtyLine& line, Device& device, Transcript& transcript, Options options)
    : line(line), device(device), transcript(transcript), options(std::move(options)),
      clerk(device.card(),
            this->options.cardFile.isEmpty() ? NextCard::BlankCard : NextCard::SameCard) {}

void Simulator::run(int stopDescriptor, Console console) {
    this->console = console;
    while (!finished) {
        const Clock::time_point now = Clock::now();
        processArrived(now);
        // A settled close runs before transmitDue so that replies it clears never go out after the
        // host has gone.
        if (closeSettles && now >= *closeSettles)
            hostClosed(now);
        // finished can be set by a pull in transmitDue or by the jobs count in hostClosed; either
        // way the loop ends before sleeping again.
        transmitDue(now);
        if (finished)
            break;

        // POLLOUT is asked for only after a short write, because an always-writable line would
        // otherwise wake ppoll on every turn.
        pollfd waits[] = {
            {line.hostDescriptor(), POLLIN, 0},
            {line.dataDescriptor(), short(POLLIN | (lineFull ? POLLOUT : 0)), 0},
            {stopDescriptor, POLLIN, 0},
            {this->console.commands, POLLIN, 0}, // ignored once negative
        };
        timespec timeout{};
        timespec* timeoutOrNone = nullptr;
        // With no deadline, timeoutOrNone stays null and ppoll waits only for descriptors. A past
        // deadline is clamped to zero, and the wait is split into seconds and nanoseconds, so 1.5
        // s becomes {1, 500000000}.
        if (const auto deadline = nextDeadline()) {
            const auto wait = std::max(Clock::duration::zero(), *deadline - Clock::now());
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
            timeout = {time_t(seconds.count()),
                       long(std::chrono::nanoseconds(wait - seconds).count())};
            timeoutOrNone = &timeout;
        }
        // An EINTR falls through with every revents still zero, so the loop simply runs again with
        // a fresh clock; any other error ends run.
        if (::ppoll(waits, std::size(waits), timeoutOrNone, nullptr) < 0 && errno != EINTR)
            return;

        // One wake-up time stamps every event handled on this turn, so their transcript entries
        // agree.
        const Clock::time_point woken = Clock::now();
        // The stop signal wins over everything else that became ready at the same time.
        if (waits[2].revents)
            return;
        // Openings and closings first: a close must settle before bytes of a new opening.
        if (waits[0].revents)
            for (const PtyLine::HostChange change : line.hostChanges())
                hostChanged(change, woken);
        if (waits[1].revents & (POLLHUP | POLLERR))
            return; // the line itself is gone
        // receive only stamps and queues the bytes; they reach the parser at a later turn's
        // processArrived, once their time on the wire has passed.
        if (waits[1].revents & POLLIN)
            receive(line.read(), woken);
        if (waits[1].revents & POLLOUT)
            lineFull = false;
        if (waits[3].revents)
            readCommands(woken);
    }
}

// Reads whatever is available, answers each complete line and keeps any unfinished tail in
// commandsArriving. For example, "a\nb" answers "a" and keeps "b".
void Simulator::readCommands(Clock::time_point now) {
    char buffer[4096];
    const ssize_t count = ::read(console.commands, buffer, sizeof buffer);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // Either end of input or a hard read error. Setting commands to -1 takes the console out of
    // ppoll for good.
    if (count <= 0) {
        // The end of the commands: a last line without its line break still counts.
        answer(QString::fromUtf8(std::exchange(commandsArriving, {})), now);
        console.commands = -1;
        return;
    }
    commandsArriving.append(buffer, count);
    qsizetype end;
    while ((end = commandsArriving.indexOf('\n')) >= 0) {
        answer(QString::fromUtf8(commandsArriving.left(end)), now);
        commandsArriving.remove(0, end + 1);
    }
}

// Nothing is written when the clerk has no answer. Partial writes and EINTR are retried until the
// whole line is out, and any other write error drops the rest of the line.
void Simulator::answer(const QString& command, Clock::time_point now) {
    const std::optional<ClerkAnswer> answered = clerk.command(command);
    if (!answered)
        return;
    if (answered->event)
        transcript.card(stampOf(now), *answered->event);
    const QByteArray line = answered->line.toUtf8() + '\n';
    for (qsizetype written = 0; written < line.size() && console.answers >= 0;) {
        const ssize_t count =
            ::write(console.answers, line.constData() + written, size_t(line.size() - written));
        if (count < 0 && errno != EINTR)
            break; // nobody reads the answers any more
        written += std::max<ssize_t>(count, 0);
    }
}

// When paced, each byte lands one ByteTime (11e9/9600 ns, about 1.146 ms) after the later of the
// previous byte and now. Three bytes read together at t therefore arrive at t+1.146, t+2.292 and
// t+3.438 ms. Unpaced, all three arrive at now.
void Simulator::receive(const QByteArray& bytes, Clock::time_point now) {
    for (const char byte : bytes) {
        lastArrival = options.pace ? std::max(lastArrival, now) + ByteTime : now;
        arriving.emplace_back(lastArrival, byte);
    }
}

// evenOnTheWire drains the whole queue regardless of time; hostClosed uses it so that the host's
// last bytes are still parsed and recorded.
void Simulator::processArrived(Clock::time_point now, bool evenOnTheWire) {
    while (!arriving.empty() && (evenOnTheWire || arriving.front().first <= now)) {
        const char byte = arriving.front().second;
        arriving.pop_front();
        if (const auto message = parser.feed(byte))
            handle(*message, now);
    }
}

// The host message is recorded before the device's events, so the transcript follows cause and
// effect. Noise, answer and pull are pushed in that order with the same due time, and the deque
// order then sets their order on the wire.
void Simulator::handle(const HostMessage& message, Clock::time_point now) {
    transcript.host(stampOf(now), message);
    const Reply reply = device.receive(message);
    for (const CardEvent& event : reply.events) {
        transcript.card(stampOf(now), event);
        if (std::holds_alternative<SurfacePrinted>(event))
            drawPicture();
        if (std::holds_alternative<TracksWritten>(event) ||
            std::holds_alternative<SurfacePrinted>(event))
            saveCard();
    }

    const Clock::time_point due = now + reply.delay;
    if (!reply.noise.isEmpty())
        outgoing.push_back({due, reply.noise, true});
    if (!reply.bytes.isEmpty())
        outgoing.push_back({due, reply.bytes, false, false, reply.unending});
    if (reply.pullLine)
        outgoing.push_back({due, {}, false, true});
}

void Simulator::drawPicture() const {
    if (!options.picture.isEmpty() && !writePicture(options.picture, device.card().surface()))
        std::fprintf(stderr, "devodiv-cardsim: cannot write the picture %s\n",
                     qPrintable(options.picture));
}

void Simulator::saveCard() const {
    if (!options.cardFile.isEmpty() && !saveCardFile(options.cardFile, device.card().content()))
        std::fprintf(stderr, "devodiv-cardsim: cannot write the card file %s\n",
                     qPrintable(options.cardFile));
}

// The ready time chains from lineBusyUntil, so consecutive paced single-byte chunks follow one
// another at ByteTime intervals.
Simulator::Clock::time_point Simulator::readyAt(const Outgoing& next) const {
    // A paced byte reaches the host once its last bit is on the wire.
    return options.pace ? std::max(next.due, lineBusyUntil) + ByteTime : next.due;
}

// Sends due entries from the front until one is not yet ready or the host stops taking bytes. A
// pull ends the simulation at once, and entries behind it never go out.
void Simulator::transmitDue(Clock::time_point now) {
    while (!outgoing.empty() && !lineFull) {
        Outgoing& next = outgoing.front();
        const Clock::time_point ready = readyAt(next);
        if (now < ready)
            return;
        if (next.pull) {
            transcript.line(stampOf(now), DevicePulled);
            line.pull();
            finished = true;
            return;
        }
        // The transcript entry is written only when an entry's first byte goes out, so a chunked
        // or paced reply is logged once.
        if (next.sent == 0 && next.unending)
            transcript.unending(stampOf(now), next.bytes);
        else if (next.sent == 0)
            transcript.device(stampOf(now), next.bytes, next.noise);
        const QByteArray chunk = nextBytes(next);
        const qsizetype written = line.write(chunk);
        next.sent += written;
        // The unwritten remainder stays counted by sent and goes out once POLLOUT clears lineFull.
        if (written < chunk.size()) {
            lineFull = true;
            return;
        }
        lineBusyUntil = ready;
        // An answer without end goes on at the next turn, after the host's closing and the
        // stop signal had their chance.
        if (next.unending)
            return;
        // An unending entry never reaches this point, because of the return above; it stays at the
        // front until hostClosed clears the queue.
        if (next.sent == next.bytes.size())
            outgoing.pop_front();
    }
}

// At most one byte when paced, an UnendingBlock (4096 bytes) for an unpaced endless answer, and
// otherwise the whole remainder. Past the end of bytes, the text comes from unendingText at the
// offset beyond them: with 3 bytes and sent 5, the offset is 2.
QByteArray Simulator::nextBytes(const Outgoing& next) const {
    const qsizetype most = options.pace ? 1 : next.unending ? UnendingBlock : next.bytes.size();
    if (next.sent < next.bytes.size())
        return next.bytes.mid(next.sent, most);
    return unendingText(next.sent - next.bytes.size(), most);
}

// Only the close that brings the openings count to zero starts the settle timer; a close seen at
// zero is ignored. An opening during settling completes the pending close first, so its leftovers
// cannot mix with the new session. Only the first of overlapping openings is recorded.
void Simulator::hostChanged(PtyLine::HostChange change, Clock::time_point now) {
    if (change == PtyLine::HostChange::Closed) {
        if (hostOpenings > 0 && --hostOpenings == 0)
            closeSettles = now + CloseSettleTime;
        return;
    }
    if (closeSettles)
        hostClosed(now);
    if (hostOpenings++ == 0)
        transcript.line(stampOf(now), HostOpened);
}

void Simulator::hostClosed(Clock::time_point now) {
    closeSettles.reset();
    // What the host sent last is recorded even if its time on the wire is not over.
    processArrived(now, true);
    // A cut-off is recorded only for an endless answer that has already begun to go out.
    if (!outgoing.empty() && outgoing.front().unending && outgoing.front().sent > 0)
        transcript.cutOff(stampOf(now), outgoing.front().sent);
    outgoing.clear();
    lineFull = false;
    parser.reset();
    device.lineClosed();
    line.discardUnread();
    transcript.line(stampOf(now), HostClosed);
    // With jobs set, the simulator finishes once the host has closed the line that many times.
    if (options.jobs && ++closes >= *options.jobs)
        finished = true;
}

// The next deadline is the earliest of the close settling, the first queued byte arriving and the
// front reply becoming ready. Output is left out while lineFull, because POLLOUT wakes the loop
// instead.
std::optional<Simulator::Clock::time_point> Simulator::nextDeadline() const {
    std::optional<Clock::time_point> deadline = closeSettles;
    const auto consider = [&deadline](Clock::time_point at) {
        deadline = deadline ? std::min(*deadline, at) : at;
    };
    if (!arriving.empty())
        consider(arriving.front().first);
    if (!outgoing.empty() && !lineFull)
        consider(readyAt(outgoing.front()));
    return deadline;
}

// The wall-clock stamp is the start time plus steady elapsed time, so it keeps the steady clock's
// order even if the system time changes during the run.
Stamp Simulator::stampOf(Clock::time_point now) const {
    using std::chrono::duration_cast;
    const auto elapsed = now - started;
    const auto onWallClock = startedOnWallClock.time_since_epoch() + elapsed;
    return {duration_cast<std::chrono::milliseconds>(elapsed).count(),
            duration_cast<std::chrono::microseconds>(onWallClock).count()};
}

} // namespace cardsim
