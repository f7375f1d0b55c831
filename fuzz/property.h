#pragma once
// A property that must hold for every input. A broken one aborts, which libFuzzer treats
// as a crash: it saves the input and the run fails.

#include <QString>
#include <cstdio>
#include <cstdlib>

inline void Require(bool holds, const char* property, const QString& detail = {}) {
    if (holds)
        return;
    std::fprintf(stderr, "broken property: %s\n%s\n", property, qUtf8Printable(detail));
    std::abort();
}

// The UTF-16 units of a text as hex, so that a report shows blanks and controls.
inline QString Units(const QString& text) {
    QString units;
    for (QChar c : text)
        units += QStringLiteral("%1 ").arg(c.unicode(), 4, 16, QChar(u'0'));
    return units;
}
