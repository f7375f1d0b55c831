#pragma once
// The class of a device response: whether the command is done, must be restarted, was
// refused, failed, or needs another poll.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

enum class ResponseClass : int16_t {
    Done = 0,
    Restart = 1, // send PA and run the operation again
    Refused = 6, // no card to take in, or none to read
    Error = 7,
    NotFinal = 8, // poll again
    TooShort = 9, // fewer than five bytes: poll again
};

struct Classified {
    ResponseClass responseClass;
    std::optional<QString> status; // none for a response too short to carry one
};

// The class of a response (without its STX) and the status it carries, touching nothing.
Classified ClassifyResponse(const QByteArray& response);

// Classifies a response (without its STX) and sets StatusCode from it: two characters of
// an answer frame ("A", echo, status), one of a pseudo-answer ("R", status), "00" for any
// other response. A response too short to carry a status leaves StatusCode as it was.
ResponseClass ResponseCheck(const QByteArray& response, QString& StatusCode);
