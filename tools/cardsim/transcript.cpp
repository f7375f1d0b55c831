/*
 * Turns each host message, device reply, card event and line event into one compact JSON object,
 * adds its stamp and writes it as a line to the output. Frames carry uppercase hex, text decoded
 * from CP932 and whether their last byte matches checkByte of the text. Card events are described
 * through std::visit, with one object shape per event type.
 */
#include "transcript.h"

#include "platform/cp932.h"
#include "print_text.h"

#include <QFileDevice>
#include <QJsonArray>
#include <QJsonDocument>

namespace cardsim {

namespace {

// For example, the bytes 0x02 0x43 become "02 43".
QString hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QJsonObject bytesEntry(const char* direction, const char* kind, const QByteArray& bytes) {
    return {{"dir", direction}, {"kind", kind}, {"hex", hex(bytes)}};
}

// Adds the decoded text and the check byte's verdict of a frame whose text runs from
// `textStart` to the ETX.
QJsonObject withFrameText(QJsonObject entry, const QByteArray& frame, qsizetype textStart) {
    // The length leaves out the last two bytes, the ETX and the check byte. With the header's
    // example frame "04 02 43 49 03 09" and textStart 2, this gives mid(2, 2) = "CI", and
    // frame.back() is 09.
    const QByteArray text = frame.mid(textStart, frame.size() - textStart - 2);
    entry.insert("text", cp932::decode(text));
    entry.insert("bcc_ok", checkByte(text) == frame.back());
    return entry;
}

// Only these three single bytes get their own kind; for any other byte, device() logs the reply as
// an answer frame.
const char* controlName(char byte) {
    switch (byte) {
    case Ack:
        return "ack";
    case Nak:
        return "nak";
    case Eot:
        return "eot";
    default:
        return nullptr;
    }
}

// The line as sent and as the device reads it.
QJsonObject printedLine(const PrintLine& line) {
    // Each line keeps its position and raw device bytes next to the decoded text; x and y are
    // added only when decoding found them.
    const DecodedLine decoded = decodePrintLine(line);
    QJsonObject entry{{"position", QString::fromLatin1(line.position)},
                      {"hex", hex(line.deviceText)},
                      {"text", decoded.text()}};
    if (decoded.x)
        entry.insert("x", *decoded.x);
    if (decoded.y)
        entry.insert("y", *decoded.y);
    QJsonArray runs;
    for (const TextRun& run : decoded.runs)
        runs.append(QJsonObject{{"attribute", run.size.code()}, {"text", run.text}});
    entry.insert("runs", runs);
    return entry;
}

QJsonObject cardEntry(const CardEvent& event) {
    struct Describe {
        QJsonObject operator()(const CardInserted&) const { return {{"event", "inserted"}}; }
        QJsonObject operator()(const CardEjected&) const { return {{"event", "ejected"}}; }
        QJsonObject operator()(const CardOffered&) const { return {{"event", "offered"}}; }
        QJsonObject operator()(const CardRemoved&) const { return {{"event", "removed"}}; }
        QJsonObject operator()(const TracksWritten& written) const {
            QJsonArray tracks;
            for (const auto& [number, bytes] : written.tracks)
                tracks.append(QJsonObject{
                    {"track", number}, {"hex", hex(bytes)}, {"text", cp932::decode(bytes)}});
            return {{"event", "tracks written"}, {"tracks", tracks}};
        }
        QJsonObject operator()(const SurfacePrinted& printed) const {
            QJsonArray lines;
            for (const PrintLine& line : printed.lines)
                lines.append(printedLine(line));
            return {{"event", "printed"}, {"lines", lines}};
        }
    };
    return std::visit(Describe{}, event);
}

} // namespace

void Transcript::host(Stamp at, const HostMessage& message) {
    switch (message.kind) {
    case HostMessage::Command:
        // Host command frames have one byte before the STX, so their text starts at 2; device
        // answers start at 1.
        write(at, withFrameText(bytesEntry("host", "frame", message.bytes), message.bytes, 2));
        return;
    case HostMessage::Poll:
        write(at, bytesEntry("host", "poll", message.bytes));
        return;
    case HostMessage::EmptyCell:
        write(at, bytesEntry("host", "nul", message.bytes));
        return;
    case HostMessage::Stray:
        write(at, bytesEntry("host", "stray", message.bytes));
        return;
    }
}

void Transcript::device(Stamp at, const QByteArray& bytes, bool noise) {
    if (noise)
        write(at, bytesEntry("device", "noise", bytes));
    else if (const char* control = bytes.size() == 1 ? controlName(bytes[0]) : nullptr)
        write(at, bytesEntry("device", control, bytes));
    else
        write(at, withFrameText(bytesEntry("device", "answer", bytes), bytes, 1));
}

void Transcript::unending(Stamp at, const QByteArray& start) {
    QJsonObject entry = bytesEntry("device", "unending", start);
    // The text is everything after the first byte, with no check-byte verdict, since the frame
    // never ends.
    entry.insert("text", cp932::decode(start.mid(1)));
    write(at, entry);
}

void Transcript::cutOff(Stamp at, qint64 bytesSent) {
    write(at, {{"dir", "device"}, {"kind", "cut off"}, {"bytes", bytesSent}});
}

void Transcript::card(Stamp at, const CardEvent& event) {
    write(at, cardEntry(event));
}

void Transcript::line(Stamp at, const char* event) {
    write(at, {{"event", event}});
}

// Without output, nothing is written. unix_us appears only when the stamp has one, which a Stamp
// built from a bare ms does not.
void Transcript::write(Stamp at, QJsonObject entry) {
    if (!output)
        return;
    entry.insert("ms", at.ms);
    if (at.unixUs)
        entry.insert("unix_us", *at.unixUs);
    output->write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
    // A test reads the transcript while the simulator runs, and a kill must lose nothing.
    if (auto* file = qobject_cast<QFileDevice*>(output))
        file->flush();
}

} // namespace cardsim
