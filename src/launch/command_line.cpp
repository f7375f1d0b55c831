#include "launch/internal/command_line.h"

namespace {
// Blanks as the system trims them: spaces only, tabs and other white space stay.
QString trimBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == u' ')
        ++first;
    while (last > first && text[last - 1] == u' ')
        --last;
    return text.mid(first, last - first);
}
} // namespace

QString MemberTextOf(const QString& commandLine) {
    return commandLine.mid(1);
}

QString CustomerCodeShiftOf(const QString& memberText) {
    return trimBlanks(memberText).size() == 10 ? QStringLiteral("2") : QStringLiteral("0");
}

QStringList CommandFieldsOf(const QString& commandLine) {
    const QString tail = commandLine.mid(10);
    if (tail.isEmpty())
        return {};
    return tail.split(u',');
}
