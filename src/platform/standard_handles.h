#pragma once
// The standard handles as the front system leaves them. Standard error carries information
// only: nothing written there may end a job or hold it up.

#include <QByteArray>

// First thing in main, before anything opens a file: a standard handle (input, output or
// error) that is closed is opened on the null device, so that no pipe, port or database the
// program opens takes its number; a reader of standard error that has gone makes a write fail
// instead of ending the process; and a pipe on standard error that nobody empties, or a terminal
// whose output is stopped, makes a write fail instead of waiting.
void prepareStandardHandles();

// Writes `line` to standard error with one write that never waits: on a socket too, which nobody
// may read; what does not fit now is dropped (a pipe takes a line of up to 4096 bytes whole or
// not at all, a stream socket may take the start of one).
void writeStandardError(const QByteArray& line);
