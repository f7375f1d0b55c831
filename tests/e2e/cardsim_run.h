#pragma once
// The simulated card reader/writer on a pseudo-terminal, and what its transcript says.

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

class CardSimRun {
public:
    // scenario: the scenario file's text (empty: the device's defaults).
    explicit CardSimRun(const QString& scenario = {}) {
        // Unpaced: the tests want the device's answers, not the line's speed.
        QStringList arguments{QStringLiteral("--no-pace"),
                              QStringLiteral("--link"),
                              link(),
                              QStringLiteral("--transcript"),
                              transcriptPath(),
                              QStringLiteral("--picture"),
                              picturePath()};
        if (!scenario.isEmpty()) {
            const QString path = dir_.filePath(QStringLiteral("scenario.txt"));
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(scenario.toUtf8());
            arguments << QStringLiteral("--scenario") << path;
        }
        process_.start(QStringLiteral(DEVODIV_CARDSIM), arguments);
        ready_ = waitForReady();
    }
    ~CardSimRun() {
        // Done while the terminal is still the simulator's, so no other test has its number yet.
        removeStaleLockFile();
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000))
                process_.kill();
        }
    }

    bool ready() const { return ready_; }
    QString link() const { return dir_.filePath(QStringLiteral("com")); }
    QString transcriptPath() const { return dir_.filePath(QStringLiteral("transcript.jsonl")); }
    QString picturePath() const { return dir_.filePath(QStringLiteral("card.png")); }

    // Qt's lock file of the device behind the link, as a program holding the port leaves it
    // (LCK.. and the device's path under /dev with '_' for '/'), in the lock folder where it
    // is; empty when there is none.
    QString portLockFile() const {
        QString device = QFileInfo(link()).canonicalFilePath().mid(QStringLiteral("/dev/").size());
        const QString name = QStringLiteral("LCK..") + device.replace(u'/', u'_');
        for (const char* folder : {"/var/lock", "/run/lock", "/tmp"}) {
            const QString path = QLatin1String(folder) + u'/' + name;
            if (QFile::exists(path))
                return path;
        }
        return {};
    }

    // A program killed on the port leaves its lock file behind. The terminal's number goes to
    // a later test's simulator, whose port another account would then find locked.
    void removeStaleLockFile() const {
        const QString path = portLockFile();
        QFile lock(path);
        if (path.isEmpty() || !lock.open(QIODevice::ReadOnly))
            return;
        bool valid = false;
        const pid_t pid = static_cast<pid_t>(lock.readLine().trimmed().toLongLong(&valid));
        lock.close();
        if (valid && pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            QFile::remove(path);
    }

    // The lines of every printed surface, position text to decoded text, in order.
    QList<std::pair<QString, QString>> printedLines() const {
        QList<std::pair<QString, QString>> lines;
        for (const QJsonObject& event : cardEvents())
            if (event.value(QStringLiteral("event")) == QStringLiteral("printed"))
                for (const QJsonValue& line : event.value(QStringLiteral("lines")).toArray())
                    lines.append({line[QStringLiteral("position")].toString(),
                                  line[QStringLiteral("text")].toString()});
        return lines;
    }

    // Freezes the device where it stands, and thaws it: a device that stops answering.
    void pause() { ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP); }
    void resume() { ::kill(static_cast<pid_t>(process_.processId()), SIGCONT); }

    // Waits until the transcript so far satisfies `done`; false when the limit passed.
    bool waitForTranscript(const std::function<bool(const QList<QJsonObject>&)>& done,
                           std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        for (auto waited = std::chrono::milliseconds(0); waited < limit;
             waited += std::chrono::milliseconds(5)) {
            if (done(transcript()))
                return true;
            QThread::msleep(5);
        }
        return done(transcript());
    }

    // Waits until the host has sent `count` command frames.
    bool waitForHostCommands(qsizetype count,
                             std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        return waitForTranscript(
            [count](const QList<QJsonObject>& lines) {
                return std::count_if(lines.begin(), lines.end(), isHostCommand) >= count;
            },
            limit);
    }

    // Ends the simulator, so its transcript is complete.
    void stop() {
        process_.terminate();
        process_.waitForFinished(5000);
    }

    QList<QJsonObject> transcript() const {
        QList<QJsonObject> lines;
        QFile file(transcriptPath());
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    lines << QJsonDocument::fromJson(line).object();
        return lines;
    }

    // The bytes the host sent, one entry per frame, poll or lone byte, as hex.
    QStringList hostBytes() const { return field(QStringLiteral("host"), QStringLiteral("hex")); }

    // The texts of the host's command frames, in order.
    QStringList hostCommands() const {
        QStringList commands;
        for (const QJsonObject& line : transcript())
            if (isHostCommand(line))
                commands << line.value(QStringLiteral("text")).toString();
        return commands;
    }

    // The two-letter commands of the host's frames, in order ("MS" for "MS:H7C7...").
    QStringList hostEchoes() const {
        QStringList echoes;
        for (const QString& command : hostCommands())
            echoes << command.left(2);
        return echoes;
    }

    // The card events (inserted, tracks written, printed, ejected), in order.
    QList<QJsonObject> cardEvents() const {
        QList<QJsonObject> events;
        for (const QJsonObject& line : transcript())
            if (line.contains(QStringLiteral("event")))
                events << line;
        return events;
    }

private:
    static bool isHostCommand(const QJsonObject& line) {
        return line.value(QStringLiteral("dir")) == QStringLiteral("host") &&
               line.value(QStringLiteral("kind")) == QStringLiteral("frame");
    }

    QStringList field(const QString& dir, const QString& key) const {
        QStringList values;
        for (const QJsonObject& line : transcript())
            if (line.value(QStringLiteral("dir")) == dir)
                values << line.value(key).toString();
        return values;
    }

    bool waitForReady() {
        QByteArray out;
        while (process_.waitForReadyRead(10000)) {
            out += process_.readAllStandardOutput();
            if (out.contains("ready\n"))
                return true;
        }
        ADD_FAILURE() << "the simulator did not get ready: " << out.toStdString()
                      << process_.readAllStandardError().toStdString();
        return false;
    }

    QTemporaryDir dir_;
    QProcess process_;
    bool ready_ = false;
};
