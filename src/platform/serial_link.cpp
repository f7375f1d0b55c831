#include "platform/serial_link.h"

#include "platform/internal/serial_port_files.h"

#include <QLoggingCategory>
#include <QSerialPort>
#include <QTimer>
#include <chrono>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#endif
#ifdef Q_OS_UNIX
#include <cerrno>
#include <sys/file.h>
#include <sys/ioctl.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

Q_LOGGING_CATEGORY(lcBytes, "devodiv.device.bytes", QtWarningMsg)

QString serialPortName(const QString& portNumber) {
    bool isNumber = false;
    const int n = portNumber.toInt(&isNumber);
    if (isNumber && n > 0 && !portNumber.startsWith(u'+') && !portNumber.contains(u' ')) {
#ifdef Q_OS_WIN
        return QStringLiteral("COM%1").arg(n);
#else
        return QStringLiteral("/dev/ttyS%1").arg(n - 1);
#endif
    }
    return portNumber;
}

std::optional<FlowControl> parseFlowControl(const QString& text) {
    const QString t = text.trimmed().toLower();
    if (t == u"none")
        return FlowControl::None;
    if (t == u"hardware")
        return FlowControl::Hardware;
    if (t == u"software")
        return FlowControl::Software;
    return std::nullopt;
}

namespace {

// "9600,E,8,1": baud, parity letter, data bits, stop bits, as the serial control takes them.
struct LineSettings {
    qint32 baud = 9600;
    QSerialPort::Parity parity = QSerialPort::EvenParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

LineSettings parseLineSettings(const QString& text) {
    LineSettings s;
    const QStringList f = text.split(u',');
    if (f.size() != 4)
        return s;
    s.baud = f[0].trimmed().toInt();
    const QString parity = f[1].trimmed().toUpper();
    switch (parity.isEmpty() ? u'E' : parity.front().unicode()) {
    case 'N':
        s.parity = QSerialPort::NoParity;
        break;
    case 'O':
        s.parity = QSerialPort::OddParity;
        break;
    case 'M':
        s.parity = QSerialPort::MarkParity;
        break;
    case 'S':
        s.parity = QSerialPort::SpaceParity;
        break;
    default:
        s.parity = QSerialPort::EvenParity;
        break;
    }
    s.dataBits = static_cast<QSerialPort::DataBits>(f[2].trimmed().toInt());
    const QString stop = f[3].trimmed();
    s.stopBits = stop == u"2"     ? QSerialPort::TwoStop
                 : stop == u"1.5" ? QSerialPort::OneAndHalfStop
                                  : QSerialPort::OneStop;
    return s;
}

// The serial control's handshaking values: 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both.
QSerialPort::FlowControl flowOf(const SerialSettings& settings) {
    if (settings.flowOverride) {
        switch (*settings.flowOverride) {
        case FlowControl::None:
            return QSerialPort::NoFlowControl;
        case FlowControl::Hardware:
            return QSerialPort::HardwareControl;
        case FlowControl::Software:
            return QSerialPort::SoftwareControl;
        }
    }
    const QString option = settings.option.trimmed();
    if (option == u"1")
        return QSerialPort::SoftwareControl;
    if (option == u"2" || option == u"3")
        return QSerialPort::HardwareControl;
    return QSerialPort::NoFlowControl;
}

// Qt's words for a failed opening and, for a port in use, who holds it, which Qt's words
// leave out. One line, for the note and the run record.
QString failureOf(const QString& qtWords, const PortDiagnosis& diagnosis) {
    if (diagnosis.state != PortState::Held)
        return qtWords;
    return qtWords + QStringLiteral("; held by ") +
           (diagnosis.holder ? holderText(*diagnosis.holder) : QStringLiteral("another program"));
}

// Qt's words carry the system's last error number, which a read that found the line hung
// up (end of file) leaves as it was from some earlier call: what failed is said first.
QString failureOfLine(QSerialPort::SerialPortError error, const QString& qtWords) {
    const QString what = error == QSerialPort::ResourceError ? QStringLiteral("port gone")
                         : error == QSerialPort::ReadError   ? QStringLiteral("read failed")
                         : error == QSerialPort::WriteError  ? QStringLiteral("write failed")
                                                             : QStringLiteral("line error");
    return what + QStringLiteral(" (") + qtWords + u')';
}

QString hexBytes(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' '));
}

// USB serial adapters hold small reads back for a latency timer (16 ms on FTDI chips) unless
// the driver is asked for low latency; with an ACK and an answer per command that alone can
// double a job. Drivers without the setting, and pseudo-terminals, refuse: nothing changes.
void requestLowLatency([[maybe_unused]] QSerialPort& port) {
#ifdef Q_OS_LINUX
    serial_struct settings{};
    if (::ioctl(port.handle(), TIOCGSERIAL, &settings) != 0)
        return;
    settings.flags |= ASYNC_LOW_LATENCY;
    ::ioctl(port.handle(), TIOCSSERIAL, &settings);
#endif
}

// Programs that lock a port with flock (picocom) see it busy while the program has it, and
// one of them that has it keeps the program out: the bytes would go to both. Released when
// the port closes. A system without such locks (ENOLCK) opens as before.
bool lockAgainstOthers([[maybe_unused]] QSerialPort& port) {
#ifdef Q_OS_UNIX
    return ::flock(port.handle(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
#else
    return true;
#endif
}

#ifdef Q_OS_WIN
// The port's completion notices reach Qt's queue from a thread of the port's own, and the
// message that should wake the waiting event loop can be lost: seen under Wine, where every
// answer then waited for the next 10-second response tick. While the port is open, a short
// timer makes the loop take its turn, so a notice waits at most this long.
constexpr std::chrono::milliseconds kLineWatchInterval{5};
#endif

class QtSerialLink : public SerialLink {
public:
    QtSerialLink() {
        QObject::connect(&port_, &QSerialPort::readyRead, [this] { deliver(); });
        QObject::connect(&port_, &QSerialPort::errorOccurred,
                         [this](QSerialPort::SerialPortError error) { onError(error); });
#ifdef Q_OS_WIN
        // Its ticks need no handler: the loop's turn itself delivers the queued notices.
        lineWatch_.setTimerType(Qt::PreciseTimer);
        lineWatch_.setInterval(kLineWatchInterval);
#endif
    }

    void configure(const SerialSettings& settings) override {
        const LineSettings line = parseLineSettings(settings.lineSettings);
        name_ = serialPortName(settings.portNumber);
        port_.setBaudRate(line.baud);
        port_.setParity(line.parity);
        port_.setDataBits(line.dataBits);
        port_.setStopBits(line.stopBits);
        port_.setFlowControl(flowOf(settings));
    }

    bool isOpen() const override {
        return port_.isOpen();
    }

    bool open() override {
        openFailure_.clear();
        blockingLockFile_.clear();
        if (name_.isEmpty()) {
            openFailure_ = QStringLiteral("no serial port is set");
            return false;
        }
        port_.setPortName(portNameToOpen(name_));
        opening_ = true;
        if (!port_.open(QIODevice::ReadWrite)) {
            failOpening(port_.errorString());
            return false;
        }
        if (!lockAgainstOthers(port_)) {
            port_.close();
            failOpening(QStringLiteral("locked with flock"));
            return false;
        }
        // Some devices stay silent without DTR; RTS is ours where flow control leaves it.
        // On a pseudo-terminal these calls fail, which means nothing there.
        port_.setDataTerminalReady(true);
        if (port_.flowControl() != QSerialPort::HardwareControl)
            port_.setRequestToSend(true);
        requestLowLatency(port_);
        port_.clear(QSerialPort::Input);
        port_.clearError();
        eventCode_.reset();
        lineFailure_.clear();
        opening_ = false;
#ifdef Q_OS_WIN
        lineWatch_.start();
#endif
        return true;
    }

    void close() override {
        closePort();
    }

    void write(const QByteArray& bytes) override {
        qCDebug(lcBytes).noquote() << "[" + hexBytes(bytes) + "]";
        port_.write(bytes);
        // On the line at once: left to the event loop, every frame and poll would wait for
        // its next turn, behind the repaint of a status line set just before it.
        port_.flush();
    }

    void discardInput() override {
        if (port_.isOpen())
            port_.clear(QSerialPort::Input);
    }

    std::optional<SerialEvent> eventCode() const override {
        return eventCode_;
    }
    QString portName() const override {
        return name_;
    }
    QString openFailure() const override {
        return openFailure_;
    }
    QString blockingLockFile() const override {
        return blockingLockFile_;
    }
    QString lineFailure() const override {
        return lineFailure_;
    }
    void readWaiting() override {
#ifdef Q_OS_WIN
        // The port's reads complete in routines that run while the thread waits alertably
        // (Qt's own waitForReadyRead crashed here under Wine); readyRead hands the bytes over.
        SleepEx(0, TRUE);
#else
        // Takes what the system holds for the port; readyRead hands it over on the way. Only
        // when there is something: with nothing, Qt would report its wait timed out.
        int waiting = 0;
        if (port_.isOpen() && ::ioctl(port_.handle(), FIONREAD, &waiting) == 0 && waiting > 0)
            port_.waitForReadyRead(0);
#endif
    }

private:
    void deliver() {
        const QByteArray bytes = port_.readAll();
        qCDebug(lcBytes).noquote() << "<" + hexBytes(bytes) + ">";
        for (char byte : bytes) {
            eventCode_ = SerialEvent::DataReceived;
            if (onEvent)
                onEvent(SerialEvent::DataReceived, byte);
            // A handler may have closed the port (a nested eject); the rest is stale.
            if (!port_.isOpen())
                return;
        }
    }

    void onError(QSerialPort::SerialPortError error) {
        // Modem-line calls a pseudo-terminal refuses, a wait for input that found none, and
        // failures of opening (reported by open()), are no events of the line.
        if (error == QSerialPort::NoError || error == QSerialPort::UnsupportedOperationError ||
            error == QSerialPort::TimeoutError || opening_ || !port_.isOpen())
            return;
        SerialEvent event = SerialEvent::LineError;
        lineFailure_ = failureOfLine(error, port_.errorString());
        if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError) {
            // A vanished device floods this signal while the port stays open: close it and
            // report the device gone once.
            event = SerialEvent::DeviceGone;
            closePort();
        }
        port_.clearError();
        eventCode_ = event;
        if (onEvent)
            onEvent(event, 0);
    }

    void failOpening(const QString& words) {
        const PortDiagnosis diagnosis = diagnoseSystemPort(name_);
        openFailure_ = failureOf(words, diagnosis);
        if (diagnosis.state == PortState::Locked)
            blockingLockFile_ = diagnosis.staleLockFile;
        opening_ = false;
    }

    void closePort() {
#ifdef Q_OS_WIN
        lineWatch_.stop();
#endif
        if (port_.isOpen())
            port_.close();
    }

    QSerialPort port_;
#ifdef Q_OS_WIN
    QTimer lineWatch_;
#endif
    QString name_;
    QString openFailure_;
    QString blockingLockFile_;
    QString lineFailure_;
    std::optional<SerialEvent> eventCode_;
    bool opening_ = false;
};

} // namespace

std::unique_ptr<SerialLink> makeQtSerialLink() {
    return std::make_unique<QtSerialLink>();
}
