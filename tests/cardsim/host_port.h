#pragma once
// The host's end of the simulator's line, opened as the program opens its port. Timeouts
// are short: every reply is due at once or within milliseconds.

#include "cardsim/frame.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QSerialPort>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>

inline const QByteArray CiFrame = QByteArray::fromHex("04 02 43 49 03 09");
inline const QByteArray CoFrame = QByteArray::fromHex("04 02 43 4F 03 0F");
inline const QByteArray PollBytes = QByteArray::fromHex("04 05");
inline const QByteArray AckByte(1, cardsim::Ack);
inline const QByteArray EotByte(1, cardsim::Eot);

// The line as the program configures it: 9600 baud, even parity, 8 data bits, 1 stop
// bit, RTS/CTS.
inline std::unique_ptr<QSerialPort> openPort(const QString& path) {
    auto port = std::make_unique<QSerialPort>(path);
    if (!port->open(QIODevice::ReadWrite))
        return nullptr;
    port->setBaudRate(9600);
    port->setParity(QSerialPort::EvenParity);
    port->setDataBits(QSerialPort::Data8);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::HardwareControl);
    return port;
}

// Reads until `count` bytes came or the time is up.
inline QByteArray readBytes(QSerialPort& port, qsizetype count,
                            std::chrono::milliseconds limit = std::chrono::seconds(1)) {
    QByteArray received;
    const QDeadlineTimer deadline(limit);
    while (received.size() < count && !deadline.hasExpired()) {
        if (port.bytesAvailable() == 0 && !port.waitForReadyRead(int(deadline.remainingTime())))
            break;
        received += port.read(count - received.size());
    }
    return received;
}

inline QByteArray exchange(QSerialPort& port, const QByteArray& bytes, qsizetype replyLength) {
    port.write(bytes);
    port.waitForBytesWritten(1000);
    return readBytes(port, replyLength);
}

// A command frame, its acknowledgement, and the answer's text fetched with a poll.
inline QByteArray commandAnswer(QSerialPort& port, const QByteArray& text) {
    const QByteArray frame = "\x04\x02" + text + '\x03' + cardsim::checkByte(text);
    EXPECT_EQ(exchange(port, frame, 1), AckByte) << text.constData();
    port.write(PollBytes);
    port.waitForBytesWritten(1000);
    // STX, the text, ETX and the check byte.
    QByteArray answer;
    while (answer.size() < 2 || answer[answer.size() - 2] != cardsim::Etx) {
        const QByteArray byte = readBytes(port, 1);
        if (byte.isEmpty())
            break;
        answer += byte;
    }
    return answer.mid(1, answer.size() - 3);
}
