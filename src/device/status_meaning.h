#pragma once
// What an operation makes of the status a command was answered with, for a report on the
// device made outside a job (the installer's check): the operations' own rules decide, so
// such a report cannot call "ok" an answer a job stops on.

#include <QString>

enum class StatusMeaning {
    Done,        // the command is done
    Restart,     // the device asks for PA and the operation from its first command
    Refused,     // no card to take in, or none to read: an intake is offered again
    Error,       // an error status: the operation stops, or goes on to the eject
    Stop,        // status 46: the device takes no more polls and the error rule decides
    NotFinished, // not finished yet: the operation polls again
};

// The meaning of `status` in the answer to the command the device echoes as `echo` ("MS",
// "CI", "WR", ...).
StatusMeaning MeaningOfStatus(const QString& echo, const QString& status);
