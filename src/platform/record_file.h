#pragma once
// Appending one record to a file that several runs of the program share.

#include <QByteArray>
#include <QString>

// Appends the bytes with a single write at the file's end, so that records of runs that
// end at the same moment never interleave; the file is created group-writable, as the
// program folder's logs are shared by the accounts of the front desk. False when the file
// could not be written in full.
bool appendRecord(const QString& path, const QByteArray& record);
