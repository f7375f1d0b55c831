#include "device/internal/response_check.h"

#include <QStringList>

namespace {

using enum ResponseClass;

constexpr qsizetype kShortestResponse = 5;

struct Rule {
    QStringList statuses; // none: any status
    QStringList echoes;   // none: any echo
    ResponseClass responseClass;
};

const QStringList kIntakeEchoes = {QStringLiteral("CI"), QStringLiteral("RD")};

// Answer frames, by status and the command echoed; the first rule that fits decides.
const Rule kAnswerRules[] = {
    {{"90", "92", "94", "96"}, {}, Done},
    {{"10"}, {}, Restart},
    // The close command's 13 is its normal end; for any other command it is a fault.
    {{"13"}, {"CL"}, Done},
    {{"13"}, {}, Error},
    {{"04", "11", "14"}, {}, Error},
    {{"30", "32", "33", "34", "35", "36", "37", "38"}, {}, Error},
    {{"44", "45", "48"}, {}, Error},
    {{"50", "51", "52", "53", "54"}, {}, Error},
    {{"20"}, kIntakeEchoes, Done},
    {{"21", "25"}, kIntakeEchoes, Refused},
    {{"22", "23"}, kIntakeEchoes, Error},
    {{"40", "41", "42", "43", "46"}, kIntakeEchoes, Done},
    {{}, kIntakeEchoes, NotFinal},
    {{"47"}, {"WR"}, Error},
};

// Pseudo-answers: the ACK's "R0000" and the sequencer's "RXX14" poll again.
const Rule kPseudoRules[] = {
    {{"2"}, {}, Restart},
    {{"3", "4", "5", "6"}, {}, Error},
};

template <size_t N>
ResponseClass ClassOf(const Rule (&rules)[N], const QString& status, const QString& echo) {
    for (const Rule& rule : rules) {
        if ((rule.statuses.isEmpty() || rule.statuses.contains(status)) &&
            (rule.echoes.isEmpty() || rule.echoes.contains(echo)))
            return rule.responseClass;
    }
    return NotFinal;
}

// Each byte stands for the character of the same code.
QString CharactersOf(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}

} // namespace

Classified ClassifyResponse(const QByteArray& response) {
    if (response.size() < kShortestResponse)
        return {TooShort, std::nullopt};
    if (response[0] == 'A') {
        const QString status = CharactersOf(response.mid(3, 2));
        return {ClassOf(kAnswerRules, status, CharactersOf(response.mid(1, 2))), status};
    }
    if (response[0] == 'R') {
        const QString status = CharactersOf(response.mid(1, 1));
        return {ClassOf(kPseudoRules, status, QString()), status};
    }
    return {NotFinal, QStringLiteral("00")};
}

ResponseClass ResponseCheck(const QByteArray& response, QString& StatusCode) {
    const Classified classified = ClassifyResponse(response);
    if (classified.status)
        StatusCode = *classified.status;
    return classified.responseClass;
}
