#include "device/internal/answer_match.h"

#include "device/internal/response_check.h"

namespace {

// EOT STX, then the command text: its first two letters are what the device echoes.
constexpr qsizetype kTextStart = 2;
constexpr qsizetype kEchoLength = 2;

// "DT:n": the read of track n.
const QByteArray kTrackReadPrefix = QByteArrayLiteral("DT:");

// An answer frame without its STX: "A", the echo, the status, then for a read the digit.
constexpr qsizetype kAnswerEchoStart = 1;
constexpr qsizetype kAnswerTrackDigit = 5;
const QByteArray kTrackDigits = QByteArrayLiteral("123");

} // namespace

ExpectedAnswer ExpectedAnswerOf(const QByteArray& commandFrame) {
    const QByteArray text = commandFrame.mid(kTextStart);
    ExpectedAnswer expected{text.left(kEchoLength), std::nullopt};
    if (text.startsWith(kTrackReadPrefix) && text.size() > kTrackReadPrefix.size())
        expected.track = text[kTrackReadPrefix.size()];
    return expected;
}

bool AnswersCommand(const QByteArray& response, const ExpectedAnswer& expected) {
    if (!response.startsWith('A') || response.size() < kAnswerEchoStart + kEchoLength)
        return true;
    if (response.mid(kAnswerEchoStart, kEchoLength) != expected.echo)
        return false;
    // Only a read reported done is stored, and only there the device names the track. An
    // answer cut short, or with no track digit in its place, names none and is not judged.
    if (!expected.track || response.size() <= kAnswerTrackDigit ||
        ClassifyResponse(response).responseClass != ResponseClass::Done)
        return true;
    const char track = response[kAnswerTrackDigit];
    return !kTrackDigits.contains(track) || track == *expected.track;
}
