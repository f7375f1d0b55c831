/*
 * Works out a store's client group from clients.ini in the program folder, in three passes over
 * numbered keys. MemberRow and VariableRow each parse one row. A row without its colon, or a
 * variable row whose last "=" comes before the colon, leaves its fields empty and matches nothing.
 * ClientTagGet matches StoreMemberNo from the session and, in the variables pass, the card
 * issuer's values from T_HensuGet.
 */
#include "storedb/internal/client_table.h"

#include "platform/private_profile.h"
#include "storedb/variables.h"

#include <QStringList>

namespace {

const QString kTableFile = QStringLiteral("clients.ini");
const QString kFirstMatch = QStringLiteral("FirstMatch");
const QString kVariables = QStringLiteral("Variables");
const QString kOverrides = QStringLiteral("Overrides");

// Rows are keys numbered from 1; a stage's rows end at the first number missing.
QStringList rowsOf(const Platform& p, const QString& stage) {
    const QString file = p.locations.program(kTableFile);
    QStringList rows;
    // Keys 1, 2, 3 and on are read until one gives an empty value: with rows 1, 2 and 4 present,
    // row 4 is never seen.
    for (int n = 1;; ++n) {
        const QString row = profile::readString(file, stage, QString::number(n), {});
        if (row.isEmpty())
            return rows;
        rows << row;
    }
}

QStringList listOf(QStringView text) {
    QStringList items;
    // Items are trimmed and empty ones dropped, so "a, ,b," gives a and b.
    for (QStringView item : text.split(u','))
        if (!item.trimmed().isEmpty())
            items << item.trimmed().toString();
    return items;
}

// "<group>: <match>, ..." where a match is a whole member number or its first characters
// followed by "*".
struct MemberRow {
    QString group;
    QStringList members;

    explicit MemberRow(QStringView row) {
        const qsizetype colon = row.indexOf(u':');
        if (colon < 0)
            return;
        group = row.first(colon).trimmed().toString();
        members = listOf(row.sliced(colon + 1));
    }

    bool matches(const QString& memberNo) const {
        for (const QString& m : members) {
            // A "*" counts only at the end: "12*" matches 1234 and 12 itself, "1*2" must equal the
            // number exactly, and a lone "*" has an empty prefix and matches every number.
            const bool hit = m.endsWith(u'*') ? memberNo.startsWith(m.chopped(1)) : memberNo == m;
            if (hit)
                return true;
        }
        return false;
    }
};

// "<code>: <value>, ... = <group>" and, where one store of the group has a group of its
// own, "; <member number> = <group>".
struct VariableRow {
    QString code;
    QStringList values;
    QString group;
    QString member;
    QString memberGroup;

    explicit VariableRow(QStringView row) {
        const qsizetype semicolon = row.indexOf(u';');
        const QStringView main = semicolon < 0 ? row : row.first(semicolon);
        const qsizetype colon = main.indexOf(u':');
        // The last "=" ends the values, so "X1: A, B = G1; 123 = G2" gives code X1, values A and
        // B, group G1, member 123 and member group G2.
        const qsizetype equals = main.lastIndexOf(u'=');
        // This also catches a row with no "=" at all, where equals is -1.
        if (colon < 0 || equals < colon)
            return;
        code = main.first(colon).trimmed().toString();
        values = listOf(main.sliced(colon + 1, equals - colon - 1));
        group = main.sliced(equals + 1).trimmed().toString();
        if (semicolon < 0)
            return;
        const QStringView special = row.sliced(semicolon + 1);
        const qsizetype specialEquals = special.indexOf(u'=');
        if (specialEquals < 0)
            return;
        member = special.first(specialEquals).trimmed().toString();
        memberGroup = special.sliced(specialEquals + 1).trimmed().toString();
    }

    QString groupOf(const QString& memberNo) const {
        // The member exception applies only when one was parsed, so an empty StoreMemberNo cannot
        // pick the member group.
        return !member.isEmpty() && memberNo == member ? memberGroup : group;
    }
};

} // namespace

QString ClientTagGet(const StoreSession& s, const Platform& p, const QString& issuingStoreNo) {
    const QString& memberNo = s.StoreMemberNo;
    QString tag;
    // This is kept apart from tag because a FirstMatch row with an empty group still ends the
    // first stage and skips the variables.
    bool matched = false;
    for (const QString& row : rowsOf(p, kFirstMatch)) {
        const MemberRow rule(row);
        if (rule.matches(memberNo)) {
            tag = rule.group;
            matched = true;
            break;
        }
    }
    if (!matched)
        for (const QString& row : rowsOf(p, kVariables)) {
            const VariableRow rule(row);
            // Every row is checked and a later hit overwrites the tag; T_HensuGet runs once for
            // each row that has a code.
            if (!rule.code.isEmpty() &&
                rule.values.contains(T_HensuGet(s, issuingStoreNo, rule.code)))
                tag = rule.groupOf(memberNo);
        }
    // This runs after either earlier stage, so a matching Overrides row replaces even a FirstMatch
    // group.
    for (const QString& row : rowsOf(p, kOverrides)) {
        const MemberRow rule(row);
        if (rule.matches(memberNo))
            tag = rule.group;
    }
    return tag;
}
