/*
 * Carries out the clerk's typed commands on the shared Card, answering each with one line and,
 * when the card moved, the event to report. command looks the trimmed word up in a fixed table of
 * member-function pointers. insert and remove change only the card's place, and for a blank next
 * card its content; both refuse a card inside the device. status only reports.
 */
#include "clerk.h"

#include <array>

namespace cardsim {

namespace {

QString where(const Card& card) {
    switch (card.place()) {
    case CardPlace::Inside:
        return QStringLiteral("card inside the device");
    case CardPlace::Ejected:
        return QStringLiteral("card ejected, at the slot");
    case CardPlace::Offered:
        // With two refusals left this reads "card offered at the slot after 2 more refused CI".
        return card.refusalsLeft() == 0
                   ? QStringLiteral("card offered at the slot")
                   : QStringLiteral("card offered at the slot after %1 more refused CI")
                         .arg(card.refusalsLeft());
    case CardPlace::Away:
        // Away leaves the switch so that the return after it also covers any value outside the
        // enum.
        break;
    }
    return QStringLiteral("no card at the slot");
}

QString holds(const CardContent& content) {
    return QStringLiteral("tracks 1/2/3: %1/%2/%3 bytes; %4 lines printed")
        .arg(content.tracks[0].size())
        .arg(content.tracks[1].size())
        .arg(content.tracks[2].size())
        .arg(content.surface.size());
}

ClerkAnswer refused(const char* why) {
    // A refusal carries no event, since the card did not move.
    return {QStringLiteral("error: ") + QLatin1String(why), std::nullopt};
}

} // namespace

std::optional<ClerkAnswer> Clerk::command(QStringView line) {
    using Command = ClerkAnswer (Clerk::*)();
    struct Entry {
        QStringView name;
        Command run;
    };
    static const std::array<Entry, 3> commands = {{
        {u"insert", &Clerk::insert},
        {u"remove", &Clerk::remove},
        {u"status", &Clerk::status},
    }};
    // Surrounding whitespace is ignored, but matching is exact and case-sensitive, so "Insert" is
    // unknown.
    const QStringView word = line.trimmed();
    if (word.isEmpty())
        return std::nullopt;
    for (const Entry& entry : commands)
        if (word == entry.name)
            return (this->*entry.run)();
    return ClerkAnswer{
        QStringLiteral("error: unknown command \"%1\" (insert, remove, status)").arg(word),
        std::nullopt};
}

ClerkAnswer Clerk::insert() {
    if (card.inside())
        return refused("a card is inside the device already");
    // Only a card taken away is swapped for a blank one; offering again an ejected or offered card
    // keeps what it holds.
    if (card.place() == CardPlace::Away && nextCard == NextCard::BlankCard)
        card.replaceContent({});
    card.offer();
    return {QStringLiteral("ok: card offered at the slot; the next CI takes it"), CardOffered{}};
}

ClerkAnswer Clerk::remove() {
    switch (card.place()) {
    case CardPlace::Inside:
        return refused("the card is inside the device and cannot be pulled out by hand; "
                       "an eject (CO) brings it out");
    case CardPlace::Away:
        return refused("there is no card at the slot");
    case CardPlace::Ejected:
    case CardPlace::Offered:
        break;
    }
    card.takeAway();
    return {QStringLiteral("ok: card taken away from the slot"), CardRemoved{}};
}

ClerkAnswer Clerk::status() {
    const QString line = card.place() == CardPlace::Away
                             ? where(card)
                             : where(card) + QStringLiteral("; ") + holds(card.content());
    return {QStringLiteral("status: ") + line, std::nullopt};
}

} // namespace cardsim
