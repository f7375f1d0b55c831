#pragma once
// Fakes of the platform interfaces: they record what the logic did and replay scripted
// events, with no real time passing.

#include "platform/platform.h"
#include "qt_print.h"

#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

// Thrown by the fake process end, so a test sees that nothing ran after it.
struct ProcessEnded {
    int status;
};

struct Box {
    QString text;
    QString title;
    BoxIcon icon;
    BoxModality modality;
    bool operator==(const Box&) const = default;
};

class FakeStatusView : public StatusView {
public:
    void show() override { ++shows; }
    void setStatus(const QString& text) override {
        current = text;
        statuses << text;
    }
    QString status() const override { return current; }
    void messageBox(const QString& text, const QString& title, BoxIcon icon,
                    BoxModality modality) override {
        boxes.push_back({text, title, icon, modality});
        if (onBox)
            onBox();
    }
    void note(const QString& text) override { notes << text; }
    void setCancelVisible(bool visible) override { cancelShown = visible; }
    bool cancelVisible() const override { return cancelShown; }
    void unload() override { isUnloaded = true; }
    bool unloaded() const override { return isUnloaded; }

    std::vector<QString> boxTexts() const {
        std::vector<QString> texts;
        for (const Box& box : boxes)
            texts.push_back(box.text);
        return texts;
    }

    void clickCancel() {
        if (onCancel)
            onCancel();
    }

    QString current;
    QStringList statuses;
    QStringList notes;
    std::vector<Box> boxes;
    std::function<void()> onBox;
    bool cancelShown = true;
    bool isUnloaded = false;
    int shows = 0;
};

class FakeSerialLink : public SerialLink {
public:
    void configure(const SerialSettings& s) override { configured = s; }
    bool isOpen() const override { return openNow; }
    bool open() override {
        ++opens;
        if (!openSucceeds)
            return false;
        openNow = true;
        return true;
    }
    void close() override { openNow = false; }
    void write(const QByteArray& bytes) override {
        written.push_back(bytes);
        if (onWrite)
            onWrite(bytes);
    }
    void discardInput() override { ++discards; }
    std::optional<SerialEvent> eventCode() const override { return lastEvent; }
    QString portName() const override { return configured ? configured->portNumber : QString(); }
    QString openFailure() const override { return openSucceeds ? QString() : failureText; }
    QString lineFailure() const override { return lineFailureText; }
    void readWaiting() override {
        ++waitingReads;
        if (onReadWaiting)
            onReadWaiting();
    }

    // Delivers bytes as the device would, one event per byte.
    void receive(const QByteArray& bytes) {
        for (char b : bytes) {
            lastEvent = SerialEvent::DataReceived;
            onEvent(SerialEvent::DataReceived, b);
        }
    }
    void raise(SerialEvent event) {
        lastEvent = event;
        onEvent(event, 0);
    }
    // The device pulled: the port closes itself and reports it once, as the Qt link does.
    void pull(const QString& reason = QStringLiteral("Input/output error")) {
        lineFailureText = reason;
        openNow = false;
        raise(SerialEvent::DeviceGone);
    }

    std::optional<SerialSettings> configured;
    std::vector<QByteArray> written;
    std::function<void(const QByteArray&)> onWrite;
    bool openSucceeds = true;
    QString failureText = QStringLiteral("Permission denied");
    QString lineFailureText;
    // Bytes that waited unread while the process was held up, handed over when asked.
    std::function<void()> onReadWaiting;
    int waitingReads = 0;
    bool openNow = false;
    int opens = 0;
    int discards = 0;
    std::optional<SerialEvent> lastEvent;
};

// Each wait runs the next scripted step; a wait with no step left runs `whenIdle` where a
// test has set it (time passing until a timer fires), else it is a test failure.
class FakeEventPump : public EventPump {
public:
    void waitForMoreEvents() override {
        if (steps.empty() && whenIdle) {
            ++waits;
            whenIdle();
            return;
        }
        if (steps.empty())
            throw std::runtime_error("wait with no scripted event left");
        auto step = std::move(steps.front());
        steps.pop_front();
        ++waits;
        step();
    }
    void then(std::function<void()> step) { steps.push_back(std::move(step)); }

    std::deque<std::function<void()>> steps;
    std::function<void()> whenIdle;
    int waits = 0;
};

class FakeTimer : public Timer {
public:
    void setInterval(int ms) override { intervalMs = ms; }
    int interval() const override { return intervalMs; }
    void setEnabled(bool e) override { isEnabled = e; }
    bool enabled() const override { return isEnabled; }
    void fire() {
        if (isEnabled && onTick)
            onTick();
    }
    int intervalMs = 0;
    bool isEnabled = false;
};

class FakeClock : public Clock {
public:
    QDateTime now() const override { return at; }
    std::chrono::steady_clock::time_point monotonic() const override { return ticks; }
    QDateTime at{QDate(2024, 3, 5), QTime(9, 5, 7)};
    std::chrono::steady_clock::time_point ticks{};
};

// Hosts in `answering` accept the connection; every call is recorded in order.
class FakeTcpProbe : public TcpProbe {
public:
    void connectTo(const QString& host, uint16_t port) override {
        calls << QStringLiteral("connect %1:%2").arg(host).arg(port);
        current = answering.contains(host) ? TcpState::Connected : TcpState::Connecting;
    }
    TcpState state() const override { return current; }
    void close() override {
        calls << QStringLiteral("close");
        current = TcpState::Closed;
    }
    QStringList answering;
    QStringList calls;
    TcpState current = TcpState::Closed;
};

class FakeDialUp : public DialUp {
public:
    void startDial(const QString& entry, const QString& user, const QString& password,
                   int32_t option) override {
        dials.push_back({entry, user, password, QString::number(option)});
    }
    QString activeConnectionName() const override { return activeName; }
    DialState dialState() const override { return state; }
    std::vector<QStringList> dials;
    QString activeName;
    DialState state;
};

// A platform of fakes around a real SQLite opener (unit tests use small SQLite files).
struct FakePlatform {
    FakeStatusView view;
    FakeSerialLink serial;
    FakeEventPump pump;
    FakeTimer timer;
    FakeTimer dialTimer;
    FakeTimer waitTimer;
    FakeTcpProbe tcp;
    FakeClock clock;
    std::unique_ptr<DatabaseOpener> databases = makeSqlDatabaseOpener(clock);
    std::vector<int> endings;
    QTemporaryDir ownFront;
    QTemporaryDir ownProgram;
    // Every new dial-up instance is this one, so a test can script it.
    std::shared_ptr<FakeDialUp> dialUp = std::make_shared<FakeDialUp>();
    std::function<std::shared_ptr<DialUp>()> newDialUp = [this] { return dialUp; };

    // Without folders of the test's own, both are temporary folders of the fake, so nothing
    // a test runs writes outside them (Err.log goes to the program folder).
    Platform platform(const QString& frontRoot = {}, const QString& programFolder = {}) {
        return Platform{view,
                        serial,
                        pump,
                        timer,
                        dialTimer,
                        waitTimer,
                        tcp,
                        *databases,
                        clock,
                        Locations{frontRoot.isEmpty() ? ownFront.path() : frontRoot,
                                  programFolder.isEmpty() ? ownProgram.path() : programFolder},
                        [this](int status) {
                            endings.push_back(status);
                            throw ProcessEnded{status};
                        },
                        [this] { return newDialUp(); }};
    }

    // Nothing else happens while the program waits: the armed timer runs out, the wait
    // timer first.
    void letTimersRunOut() {
        pump.whenIdle = [this] {
            for (FakeTimer* armed : {&waitTimer, &dialTimer})
                if (armed->isEnabled && armed->intervalMs > 0) {
                    clock.ticks += std::chrono::milliseconds(armed->intervalMs);
                    armed->fire();
                    return;
                }
            throw std::runtime_error("wait with no timer armed");
        };
    }
};

// The Qt probe, event loop, wait timer and clock around the other fakes of a FakePlatform,
// for the probe against real listeners on the loopback.
struct QtProbeParts {
    std::unique_ptr<TcpProbe> probe = makeQtTcpProbe();
    std::unique_ptr<EventPump> pump = makeQtEventPump();
    std::unique_ptr<Timer> waitTimer = makeQtTimer();
    std::unique_ptr<Clock> clock = makeSystemClock();

    Platform around(FakePlatform& fp, Locations locations,
                    std::function<std::shared_ptr<DialUp>()> newDialUp = {}) {
        return Platform{fp.view,      fp.serial,
                        *pump,        fp.timer,
                        fp.dialTimer, *waitTimer,
                        *probe,       *fp.databases,
                        *clock,       std::move(locations),
                        {},           std::move(newDialUp)};
    }
};
