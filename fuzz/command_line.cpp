// The argument text the front system starts the program with, and what start-up takes
// from it. The input is the arguments separated by NUL bytes, as the program receives them
// elsewhere; read as one line, it is also a Windows command line.

#include "launch/internal/command_line.h"
#include "platform/argument_text.h"
#include "property.h"

#include <QByteArray>
#include <QByteArrayList>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

QString FromArguments(const QByteArray& bytes) {
    QByteArrayList arguments = bytes.split('\0');
    std::vector<char*> argv{const_cast<char*>("devodiv")};
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return processArgumentText(int(argv.size() - 1), argv.data());
}

QString FromWindowsCommandLine(const QByteArray& bytes) {
    const QString commandLine = QString::fromUtf8(bytes);
    const QString tail = commandLineTail(commandLine);
    Require(commandLine.endsWith(tail), "the argument text is the command line's tail",
            commandLine);
    Require(tail.isEmpty() || tail.front().unicode() > u' ',
            "the blanks after the program path are not part of it", commandLine);
    return tail;
}

void Derive(const QString& commandLine) {
    const QString shift = CustomerCodeShiftOf(MemberTextOf(commandLine));
    Require(shift == u"0" || shift == u"2", "the code shift is 0 or 2", shift);
    // The fields are the text from its eleventh character, cut at every comma.
    Require(CommandFieldsOf(commandLine).join(u',') == commandLine.mid(10),
            "the fields give back their text", commandLine);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Derive(FromArguments(bytes));
    Derive(FromWindowsCommandLine(bytes));
    return 0;
}
