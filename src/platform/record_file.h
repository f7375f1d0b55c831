#pragma once
// Appending one record to a file that several runs of the program share.

#include <QByteArray>
#include <QString>

// How an append ended. A record that is not in the file in full carries the system's reason.
struct AppendResult {
    bool written = false;
    QString reason;

    explicit operator bool() const { return written; }
};

// Appends the bytes with a single write at the file's end, so that records of runs that
// end at the same moment never interleave. The logs are shared by the accounts of the front
// desk: a file this run makes is made group-writable, whatever the umask; an existing one keeps
// its mode. Not written when the file could not be opened, and only whole records stay: a write
// that stops short (a full disk) is taken back, under an advisory lock that the writers hold
// around their appends (not waited for beyond a moment).
// On POSIX systems only a regular file is written: a FIFO, a device or a folder in its place is
// refused ("not a regular file"), and a link is followed only when the superuser or this
// account made it ("a link made by another account"), link by link to the file.
// A record that ends with a line end (LF or CR LF) is one line of a line file: when the file
// does not end with a line end, as after a line that an older version left cut, the same write
// first ends that line, so a cut line never takes the next record into it.
// An empty record writes nothing: it tells whether the file would take a record.
AppendResult appendRecord(const QString& path, const QByteArray& record);
