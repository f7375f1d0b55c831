#include "content/card_lines.h"

#include "content/internal/card_line_branches.h"
#include "content/internal/customer_record.h"
#include "content/internal/messages.h"
#include "content/internal/store_values.h"
#include "content/settings_store.h"

#include <algorithm>

namespace {

const QString kPatternFromJobLetter = QStringLiteral("U");
const QString kAssemblyFailure = QStringLiteral("err");
const QString kSettingsTag = QStringLiteral("SettingsLoad");

} // namespace

CardMessages CutMessages(const CardMessages& messages) {
    CardMessages cut;
    std::ranges::transform(messages.text, cut.text.begin(), MessegeCut);
    return cut;
}

bool WriteSet(CardContent& card, StoreSession& store, const WriteRequest& request, Platform& p) {
    const QString& memberText = request.MemberText;
    // Without its settings the card would be laid out in a pattern the store did not choose.
    if (const std::optional<DbError> failure = SettingsLoad(card, p)) {
        ShowLookupFailure(p, kSettingsTag, *failure);
        return false;
    }
    const bool familyEY = IsFamilyEY(card.LayoutPattern);
    // The track records first: without them there is no card to write, and no line to lay
    // out for it.
    if (!(familyEY ? write_date_get(card, request, p) : CustomerMasterGet(card, p, memberText)))
        return false;
    try {
        if (!familyEY)
            CardLinesFamilyAtoDZ(card, p, memberText);
        else if (card.LayoutPattern == kPatternFromJobLetter)
            WriteSet_Patern_U(card, request, p);
        else
            CardLinesFamilyEY(card, store, p, memberText);
    } catch (const DbError& e) {
        p.view.messageBox(kAssemblyFailure + QString::number(e.number), kProgramTitle,
                          BoxIcon::None);
    }
    return true;
}
