/*
 * Shows a database error's number and description in one error box.
 */
#include "launch/internal/failure_box.h"

void ShowFailure(Platform& p, const DbError& error) {
    p.view.messageBox(
        QStringLiteral("実行時エラー '%1':\n\n%2").arg(error.number).arg(error.description),
        kProgramTitle, BoxIcon::Error);
}
