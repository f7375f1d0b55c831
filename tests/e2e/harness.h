#pragma once
// Runs the real program headless, in a front folder and program folder of its own.

#include "qt_print.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <csignal>

class DevodivRun {
public:
    // frontRoot: the folder standing for the front folder; programFolder: for devodiv.ini.
    DevodivRun(const QString& frontRoot, const QString& programFolder) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DEVODIV_HEADLESS"), QStringLiteral("1"));
        env.insert(QStringLiteral("DEVODIV_FRONT_ROOT"), frontRoot);
        env.insert(QStringLiteral("DEVODIV_HOME"), programFolder);
        process_.setProcessEnvironment(env);
        // The reports come on standard error; waiting for output means waiting for them.
        process_.setReadChannel(QProcess::StandardError);
    }
    ~DevodivRun() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // Shows the window instead, on Qt's offscreen platform; it leaves its picture in the file.
    void showWindow(const QString& picture) {
        QProcessEnvironment env = process_.processEnvironment();
        env.remove(QStringLiteral("DEVODIV_HEADLESS"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("DEVODIV_WINDOW_PNG"), picture);
        process_.setProcessEnvironment(env);
    }

    void start(const QStringList& arguments) {
        process_.start(QStringLiteral(DEVODIV_BINARY), arguments);
        process_.waitForStarted();
    }

    // Starts the program under another one (a tracer), which is given the program's path
    // and arguments after its own.
    void startUnder(const QStringList& wrapper, const QStringList& arguments) {
        process_.start(wrapper.front(),
                       wrapper.mid(1) + QStringList{QStringLiteral(DEVODIV_BINARY)} + arguments);
        process_.waitForStarted();
    }

    // Ends the program as a power cut or a killed task would: no handler runs.
    void killNow() {
        process_.kill();
        process_.waitForFinished();
    }

    // True once the process handles SIGINT itself, so a signal sent now is a click.
    bool waitUntilCancelReady(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const QString status = QStringLiteral("/proc/%1/status").arg(process_.processId());
        for (auto waited = std::chrono::milliseconds(0); waited < limit;
             waited += std::chrono::milliseconds(10)) {
            QFile file(status);
            if (file.open(QIODevice::ReadOnly)) {
                for (const QByteArray& line : file.readAll().split('\n')) {
                    if (line.startsWith("SigCgt:") &&
                        (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ULL << (SIGINT - 1))))
                        return true;
                }
            }
            QThread::msleep(10);
        }
        return false;
    }

    void interrupt() { signal(SIGINT); }
    // The front system ending the run.
    void terminate() { signal(SIGTERM); }
    // Holds the program where it stands, and lets it go on: a machine suspended, a loaded PC.
    void suspend() { signal(SIGSTOP); }
    void resume() { signal(SIGCONT); }

    // Waits for the end; the exit status, or -1 when it did not end in time or crashed.
    int finish(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        if (!process_.waitForFinished(static_cast<int>(limit.count())))
            return -1;
        stderr_ += QString::fromUtf8(process_.readAllStandardError());
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

    bool running() { return process_.state() != QProcess::NotRunning; }

    // Waits until the program has reported this line.
    bool waitForReport(const QString& line, int limitMs = 15000) {
        while (!reports().contains(line))
            if (!process_.waitForReadyRead(limitMs))
                return reports().contains(line);
        return true;
    }

    // The headless reports so far, one per line.
    QStringList reports() {
        stderr_ += QString::fromUtf8(process_.readAllStandardError());
        return stderr_.split(u'\n', Qt::SkipEmptyParts);
    }

private:
    // Only to the program: a process that has ended has no id, and kill(0) would signal the
    // test's own process group.
    void signal(int number) {
        if (const auto pid = static_cast<pid_t>(process_.processId()); pid > 0)
            ::kill(pid, number);
    }

    QProcess process_;
    QString stderr_;
};
