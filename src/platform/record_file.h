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
// end at the same moment never interleave; the file is created group-writable, as the
// program folder's logs are shared by the accounts of the front desk. Not written in full
// when the file could not be opened or the write stopped short (a full disk).
// A record that ends with a line end (LF or CR LF) is one line of a line file: when the file
// does not end with a line end, as after a line cut short, the same write first ends that
// line, so a cut line never takes the next record into it.
AppendResult appendRecord(const QString& path, const QByteArray& record);
