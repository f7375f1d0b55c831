#pragma once
// Whether a response answers the command last sent. A device that sends an answer twice,
// or before it was asked for it, puts another command's answer into the wait for this one;
// taken as this command's, a read would store another track's data as its own.

#include <QByteArray>
#include <optional>

struct ExpectedAnswer {
    QByteArray echo;           // the first two letters of the command text sent
    std::optional<char> track; // a track read's digit, which its answer repeats at byte 6
};

// What the answers to a command frame (EOT STX text ETX check byte) carry. The echo comes
// from the text on the line, not the mnemonic: WN goes out as "WR", every print line as "PD".
ExpectedAnswer ExpectedAnswerOf(const QByteArray& commandFrame);

// False for an answer frame that echoes another command, and for a read reported done
// that names another track at byte 6: a stale copy, to be dropped. Acknowledgements, pseudo-answers
// and responses too short to echo anything carry nothing to compare, and pass.
bool AnswersCommand(const QByteArray& response, const ExpectedAnswer& expected);
