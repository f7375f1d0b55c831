/*
 * Tells whether the running process may use a path in a given way and, when it may not, words the
 * refusal with the path's owner, group and octal mode. GroupAdvice suggests joining the path's
 * group, or logging in again, where the group bits alone would grant the right. On POSIX the
 * checks use access(2), stat and the account and group databases. On Windows only QFileInfo's
 * readable and writable flags are used, and there is no ownership text or advice.
 */
#include "check/file_rights.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <iterator>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#endif

namespace check {
namespace {

// The rwx bits of a mode, which access(2) takes as they stand (R_OK, W_OK, X_OK).
constexpr int kRead = 4;
constexpr int kWrite = 2;
constexpr int kSearch = 1;

struct RightWords {
    Right right;
    const char* refused;
    int bits;
};

// Making files in a folder needs both write and search on it, so WriteFolder asks for both bits.
constexpr RightWords kRights[] = {
    {Right::ReadFile, "may not read the file", kRead},
    {Right::WriteFile, "may not write the file", kWrite},
    {Right::EnterFolder, "may not enter the folder", kSearch},
    {Right::WriteFolder, "may not make files in the folder", kWrite | kSearch},
};

// Finds the row for a right; each Right value has a row in kRights.
const RightWords& wordsOf(Right right) {
    return *std::find_if(std::begin(kRights), std::end(kRights),
                         [right](const RightWords& w) { return w.right == right; });
}

#ifndef Q_OS_WIN
QString nameOfAccount(uid_t uid) {
    const passwd* account = ::getpwuid(uid);
    return account ? QString::fromLocal8Bit(account->pw_name) : QString::number(uid);
}

QString nameOfGroup(gid_t gid) {
    const group* g = ::getgrgid(gid);
    return g ? QString::fromLocal8Bit(g->gr_name) : QString::number(gid);
}

// True when the group is the effective group or one of the process's supplementary groups. The
// first getgroups call only counts them and the second fills the vector; a negative result is
// treated as zero groups.
bool inThisLogin(gid_t gid) {
    if (gid == ::getegid())
        return true;
    std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(static_cast<size_t>(
        std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// Whether the group database lists the account in the group (taken up at its next login).
bool listedIn(const group& g, const QByteArray& account) {
    for (char** member = g.gr_mem; member && *member; ++member)
        if (account == *member)
            return true;
    return false;
}
#endif

} // namespace

std::optional<QString> Refusal(const QString& path, Right right) {
#ifndef Q_OS_WIN
    // access(2) gives 0 when every requested bit is granted; otherwise errno's text becomes the
    // reason.
    if (::access(QFile::encodeName(path).constData(), wordsOf(right).bits) == 0)
        return std::nullopt;
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
#else
    const QFileInfo info(path);
    // On Windows, entering a folder is never refused.
    if (right == Right::EnterFolder ||
        (right == Right::ReadFile ? info.isReadable() : info.isWritable()))
        return std::nullopt;
    const QString reason = QStringLiteral("Permission denied");
#endif
    const QString ownership = OwnershipOf(path);
    // For example: "may not write the file F (owner A, group G, mode 0640): Permission denied".
    // The ownership part is left out when stat fails.
    return QStringLiteral("%1 %2%3: %4")
        .arg(QString::fromLatin1(wordsOf(right).refused), path,
             ownership.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(ownership), reason);
}

QString OwnershipOf(const QString& path) {
#ifndef Q_OS_WIN
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QStringLiteral("owner %1, group %2, mode %3")
        .arg(nameOfAccount(st.st_uid), nameOfGroup(st.st_gid))
        .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
#else
    Q_UNUSED(path);
    return {};
#endif
}

QString GroupAdvice(const QString& path, Right right) {
#ifndef Q_OS_WIN
    struct stat st {};
    // No advice when stat fails or the group is gid 0.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || st.st_gid == 0)
        return {};
    const int needed = wordsOf(right).bits;
    // The group's rwx bits are mode bits 3 to 5: mode 0660 gives 6, which grants WriteFile's 2 but
    // not WriteFolder's 3. Advice is given only when the group grants every needed bit and the
    // process is not already in it.
    const int groupRights = static_cast<int>((st.st_mode >> 3) & 07);
    if ((groupRights & needed) != needed || inThisLogin(st.st_gid))
        return {};
    const group* g = ::getgrgid(st.st_gid);
    if (!g)
        return {};
    const QString groupName = QString::fromLocal8Bit(g->gr_name);
    const QString account = nameOfAccount(::geteuid());
    // Listed in the database but missing from the process's groups means this login began before
    // the account joined the group.
    if (listedIn(*g, QFile::encodeName(account)))
        return QStringLiteral("%1 is in the group %2, but this login is older: log in again "
                              "(a new group counts from the next login)")
            .arg(account, groupName);
    return QStringLiteral("add %1 to the group %2 (sudo usermod -aG %2 %1) and log in again "
                          "(a new group counts from the next login)")
        .arg(account, groupName);
#else
    Q_UNUSED(path);
    Q_UNUSED(right);
    return {};
#endif
}

} // namespace check
