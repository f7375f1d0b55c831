#pragma once
// The device's end of the serial line: a pseudo-terminal whose slave the program opens
// as its port, reached through a symlink at a path of the caller's choice.
//
// The simulator keeps a slave descriptor of its own open for its whole life. A master
// whose slave nobody holds reads EIO and polls POLLHUP without end, and the line settings
// of the pair would not survive between the program's jobs. Whether the program holds
// the line is learnt from the slave's open and close notifications instead.

#include <QByteArray>
#include <QString>
#include <vector>

namespace cardsim {

class PtyLine {
public:
    enum class HostChange { Opened, Closed };

    // Throws std::runtime_error when the terminal or the link cannot be made. An existing
    // symlink at `linkPath` is replaced; any other file there is left alone and refused.
    explicit PtyLine(const QString& linkPath);
    ~PtyLine();
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    // The path the program opens: the link, or the slave when there is none.
    QString path() const;

    // Descriptors to wait on: bytes from the host, and the host opening or closing.
    int dataDescriptor() const { return master; }
    int hostDescriptor() const { return notifications; }

    // Everything the host has sent so far (empty when nothing waits).
    QByteArray read();
    // As many of the bytes as the line takes now.
    qsizetype write(const QByteArray& bytes);
    // Openings and closings of the slave by the host since the last call, in order.
    std::vector<HostChange> hostChanges();
    // Drops the bytes the host left unread when it closed the line.
    void discardUnread();
    // The device is gone: the program's port sees the line drop.
    void pull();

private:
    QString linkPath;
    QString slavePath;
    int master = -1;
    int slave = -1;
    int notifications = -1;
};

} // namespace cardsim
