#pragma once
// The card reader/writer as the sequencer meets it, played inside a test. Every write is
// answered in the next pump step: a command frame with ACK, a poll with an answer frame
// that echoes the command, carrying the status the device gives when all is well, and a poll
// after that answer with EOT, as the device has nothing more to say. A test
// scripts the exceptions per command echo, in order; nothing real waits. Time passes only
// where a reply says so, on the script's clock, which also runs the response timer.

#include "fakes.h"

#include <QByteArrayList>
#include <chrono>
#include <map>
#include <utility>

// The response timer on the script's clock: armed at a moment, it runs out its interval
// later, however often the time is looked at in between.
class ScriptTimer : public FakeTimer {
public:
    void setEnabled(bool enabled) override {
        if (enabled)
            armedAt = now;
        FakeTimer::setEnabled(enabled);
    }
    void advance(std::chrono::milliseconds time) {
        now += time;
        if (isEnabled && now - armedAt >= std::chrono::milliseconds(intervalMs))
            fire();
    }
    std::chrono::milliseconds now{0};
    std::chrono::milliseconds armedAt{0};
};

class ScriptedDevice {
public:
    using Step = std::function<void()>;
    using Reply = std::vector<Step>; // one step per pump wait

    ScriptedDevice(FakePlatform& f, ScriptTimer& timer) : f_(f), timer_(timer) {
        f.serial.onWrite = [this](const QByteArray& bytes) { onWrite(bytes); };
    }

    // STX, "A", echo, status, further bytes, ETX and the check byte.
    static QByteArray answer(const QByteArray& echo, const QByteArray& status,
                             const QByteArray& further = {}) {
        const QByteArray text = "A" + echo + status + further + '\x03';
        char bcc = 0;
        for (char b : text)
            bcc ^= b;
        return '\x02' + text + bcc;
    }

    Reply bytes(const QByteArray& b) {
        return {[this, b] { f_.serial.receive(b); }};
    }
    Reply answering(const QByteArray& echo, const QByteArray& status,
                    const QByteArray& further = {}) {
        return bytes(answer(echo, status, further));
    }
    // Nothing comes: the response timer runs out.
    Reply silence() {
        return {[this] { timer_.advance(std::chrono::milliseconds(timer_.intervalMs)); }};
    }
    // The reply comes this long after the message it answers; a response time that runs
    // out meanwhile ends the wait first.
    Reply after(std::chrono::milliseconds time, Reply reply) {
        const Step first = reply.front();
        reply.front() = [this, time, first] {
            timer_.advance(time);
            first();
        };
        return reply;
    }
    Reply lineEvent(SerialEvent event) {
        return {[this, event] { f_.serial.raise(event); }};
    }
    Reply cancelClick() {
        return {[this] { f_.view.clickCancel(); }};
    }
    static Reply then(Reply first, const Reply& next) {
        first.insert(first.end(), next.begin(), next.end());
        return first;
    }

    // Replies to the frames and to the polls of the commands with the echo, in order;
    // the usual ones once a queue is used up.
    std::map<QByteArray, std::deque<Reply>> toFrame;
    std::map<QByteArray, std::deque<Reply>> toPoll;

    // The texts of the command frames sent, and their echoes, in order.
    QByteArrayList texts;
    QByteArrayList echoes;
    int polls = 0;

    QByteArray echoSequence() const { return echoes.join(' '); }

private:
    static bool isPoll(const QByteArray& b) { return b == QByteArray("\x04\x05"); }

    // A lone NUL is a print line the layout left empty; the device treats it as one.
    static QByteArray echoOf(const QByteArray& text) {
        return text.isEmpty() ? "PD" : text.left(2);
    }

    void onWrite(const QByteArray& written) {
        if (isPoll(written)) {
            ++polls;
            std::deque<Reply>& scripted = toPoll[lastEcho_];
            if (scripted.empty() && std::exchange(answered_, true))
                reply(scripted, bytes("\x04"));
            else
                reply(scripted, answering(lastEcho_, usualStatus(lastEcho_)));
            return;
        }
        answered_ = false;
        const QByteArray text = textOf(written);
        texts << text;
        lastEcho_ = echoOf(text);
        echoes << lastEcho_;
        reply(toFrame[lastEcho_], bytes("\x06"));
    }

    // The device checks what it takes: EOT STX text ETX and the XOR from text to ETX.
    static QByteArray textOf(const QByteArray& frame) {
        if (frame == QByteArray(1, '\0'))
            return {};
        EXPECT_TRUE(frame.startsWith("\x04\x02")) << frame.toHex(' ').constData();
        EXPECT_EQ(frame.at(frame.size() - 2), '\x03') << frame.toHex(' ').constData();
        char bcc = 0;
        for (char b : frame.mid(2, frame.size() - 3))
            bcc ^= b;
        EXPECT_EQ(bcc, frame.back()) << frame.toHex(' ').constData();
        return frame.mid(2, frame.size() - 4);
    }

    static QByteArray usualStatus(const QByteArray& echo) { return echo == "CI" ? "20" : "90"; }

    void reply(std::deque<Reply>& scripted, const Reply& usual) {
        Reply next = usual;
        if (!scripted.empty()) {
            next = scripted.front();
            scripted.pop_front();
        }
        for (const Step& step : next)
            f_.pump.then(step);
    }

    FakePlatform& f_;
    ScriptTimer& timer_;
    QByteArray lastEcho_;
    // The usual answer to the last frame has been fetched.
    bool answered_ = false;
};
