#pragma once
// What this account may do with a file or a folder the program uses and, when a right is
// missing, the words for it: who owns the path, its mode, and the group to join where the
// group's rights would do.

#include <QString>
#include <optional>

namespace check {

enum class Right {
    ReadFile,
    WriteFile,
    EnterFolder, // reach what is in it
    WriteFolder, // make and remove files in it (SQLite's journal beside the store)
};

// Why this account lacks the right: "may not write the file /srv/front/devodiv/devodiv.mdb
// (owner frontdesk, group frontdesk, mode 0644): Permission denied"; nothing when it has it.
std::optional<QString> Refusal(const QString& path, Right right);

// "owner frontdesk, group devodiv, mode 0640"; empty where the system keeps no such modes.
QString OwnershipOf(const QString& path);

// Where the path's group has the right and this account is not in the group (or not yet in
// this login): how to join it. Empty otherwise, and never for the superuser's group.
QString GroupAdvice(const QString& path, Right right);

} // namespace check
