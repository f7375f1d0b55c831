// devodiv-cardsim: plays the card reader/writer on a pseudo-terminal for tests, the demo
// and benchmarks. Usage in README.md.

#include "card_file.h"
#include "device.h"
#include "platform/version.h"
#include "pty_line.h"
#include "scenario.h"
#include "simulator.h"
#include "transcript.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

constexpr int StartFailed = 2;

int startFailure(const QString& message) {
    std::fprintf(stderr, "devodiv-cardsim: %s\n", qPrintable(message));
    return StartFailed;
}

// Drawing the picture's text wants the GUI side of Qt, but never a display. Otherwise
// the application only serves the option texts and the program name in the help; no
// event loop runs.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv, bool drawing) {
    if (!drawing)
        return std::make_unique<QCoreApplication>(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

// A caller may start the simulator with standard input, output or error closed. Each gets
// /dev/null, so that no descriptor the simulator opens (the terminal, the transcript) is
// taken for a standard one.
void fillStandardDescriptors() {
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        if (::fcntl(descriptor, F_GETFD) < 0)
            ::open("/dev/null", O_RDWR);
}

} // namespace

int main(int argc, char** argv) {
    fillStandardDescriptors();
    QCommandLineParser parser;
    parser.setApplicationDescription("Simulated card reader/writer on a pseudo-terminal.");
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption("version", "Print the version and end.");
    const QCommandLineOption linkOption("link", "Symlink to the terminal at PATH.", "PATH");
    const QCommandLineOption scenarioOption("scenario", "Behaviour from FILE.", "FILE");
    const QCommandLineOption transcriptOption("transcript", "JSON-lines record to FILE.", "FILE");
    const QCommandLineOption paceOption("pace", "Bytes take their time on a 9600 baud line "
                                                "(the default).");
    const QCommandLineOption noPaceOption("no-pace", "Bytes go out at once, for fast tests.");
    const QCommandLineOption jobsOption("jobs", "End after the host closed the line N times.", "N");
    const QCommandLineOption pictureOption("picture", "PNG of the card's surface to PATH.", "PATH");
    const QCommandLineOption cardOption("card", "The card's tracks and surface kept in FILE.",
                                        "FILE");
    parser.addOptions({versionOption, linkOption, scenarioOption, transcriptOption, paceOption,
                       noPaceOption, jobsOption, pictureOption, cardOption});
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    const bool parsed = parser.parse(arguments);
    const auto application = makeApplication(argc, argv, parsed && parser.isSet(pictureOption));
    if (!parsed)
        return startFailure(parser.errorText());
    if (parser.isSet(helpOption)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(versionOption)) {
        std::printf("devodiv-cardsim %s\n", qPrintable(programVersion()));
        return 0;
    }

    cardsim::Options options;
    options.pace = !parser.isSet(noPaceOption);
    // A paced byte is due to the microsecond: the default timer slack of 50 us would be added
    // to every reply, and a benchmark would count it against the program.
    if (options.pace)
        prctl(PR_SET_TIMERSLACK, 1UL);
    options.picture = parser.value(pictureOption);
    options.cardFile = parser.value(cardOption);
    if (parser.isSet(jobsOption)) {
        bool ok = false;
        options.jobs = parser.value(jobsOption).toInt(&ok);
        if (!ok || *options.jobs < 1)
            return startFailure("--jobs takes a count of 1 or more");
    }

    cardsim::Scenario scenario;
    if (parser.isSet(scenarioOption)) {
        QFile file(parser.value(scenarioOption));
        if (!file.open(QIODevice::ReadOnly))
            return startFailure(file.fileName() + ": " + file.errorString());
        try {
            scenario = cardsim::Scenario::parse(QString::fromUtf8(file.readAll()));
        } catch (const cardsim::ScenarioError& error) {
            return startFailure(file.fileName() + ": " + error.what());
        }
    }
    // The card in its file is the card the clerk holds; without the file yet, the
    // scenario's tracks (or a blank card) start it.
    if (!options.cardFile.isEmpty()) {
        try {
            if (auto content = cardsim::loadCardFile(options.cardFile))
                scenario.card.content = std::move(*content);
        } catch (const cardsim::CardFileError& error) {
            return startFailure(options.cardFile + ": " + error.what());
        }
    }

    QFile transcriptFile(parser.value(transcriptOption));
    if (parser.isSet(transcriptOption) &&
        !transcriptFile.open(QIODevice::WriteOnly | QIODevice::Append))
        return startFailure(transcriptFile.fileName() + ": " + transcriptFile.errorString());
    cardsim::Transcript transcript(transcriptFile.isOpen() ? &transcriptFile : nullptr);

    // The stop signals are read in the loop like any other event, so that the link is
    // removed and the transcript complete however the simulator is stopped.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stopDescriptor = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (stopDescriptor < 0)
        return startFailure("signalfd failed");
    // A console reader that went away must not end the device; its answers are dropped.
    std::signal(SIGPIPE, SIG_IGN);
    // Started in the background of an interactive shell, the device must not be stopped
    // for touching the terminal: reading it fails instead, which gives up the console.
    std::signal(SIGTTIN, SIG_IGN);
    std::signal(SIGTTOU, SIG_IGN);

    try {
        cardsim::PtyLine line(parser.value(linkOption));
        std::printf("%s\nready\n", qPrintable(line.path()));
        std::fflush(stdout);

        cardsim::Device device(std::move(scenario));
        cardsim::Simulator(line, device, transcript, options)
            .run(stopDescriptor, {STDIN_FILENO, STDOUT_FILENO});
    } catch (const std::runtime_error& error) {
        return startFailure(error.what());
    }
    return 0;
}
