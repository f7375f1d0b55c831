#include "platform/access_driver.h"

#include <QStringList>

namespace {

constexpr QByteArrayView kJetMagic{"Standard Jet DB"};
constexpr QByteArrayView kAceMagic{"Standard ACE DB"};
constexpr qsizetype kMagicOffset = 4;
static_assert(kAccessHeadSize == kMagicOffset + kJetMagic.size());

const QString kAceDriver = QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)");
// Windows' own Jet driver: 32-bit programs only, and blind to the Access 2007 format.
const QString kJetDriver = QStringLiteral("Microsoft Access Driver (*.mdb)");

// Debian registers MDBTools as "MDBTools", other systems and hand-made registrations
// under names of their own: the driver is known by its library (libmdbodbc.so, or
// libmdbodbcW.so for the wide entry points).
const QString kMdbToolsLibrary = QStringLiteral("libmdbodbc");

// The Microsoft drivers that read a file, in the order to try them: the one of the engine
// asked for first.
const struct {
    AccessFormat format;
    AccessEngine engine;
    QStringList drivers;
} kMicrosoftDrivers[] = {
    {AccessFormat::Mdb, AccessEngine::Ace, {kAceDriver, kJetDriver}},
    {AccessFormat::Mdb, AccessEngine::Jet, {kJetDriver, kAceDriver}},
    {AccessFormat::Accdb, AccessEngine::Ace, {kAceDriver}},
    {AccessFormat::Accdb, AccessEngine::Jet, {kAceDriver}},
};

// The redistributable brings the newer driver, which reads both formats, so it is the one
// to ask for; it must match the program's bitness, as drivers load into the program.
const QString kMicrosoftMissing = QStringLiteral(
    "Access ファイル '%1' を開く ODBC ドライバー '%2' がインストールされていません。"
    "Microsoft Access Database Engine 2016 Redistributable の %3 ビット版をインストールして"
    "ください。");
const QString kMdbToolsMissing =
    QStringLiteral("Access ファイル '%1' を読む ODBC ドライバー 'MDBTools' (libmdbodbc.so) が"
                   "登録されていません。odbc-mdbtools パッケージをインストールしてください。");

constexpr int kProgramBits = sizeof(void*) * 8;

QString fileNameOf(const QString& library) {
    return library.sliced(library.lastIndexOf(u'/') + 1);
}

std::optional<QString> installedMicrosoftDriver(const std::vector<OdbcDriver>& installed,
                                                AccessFormat format, AccessEngine engine) {
    for (const auto& preference : kMicrosoftDrivers) {
        if (preference.format != format || preference.engine != engine)
            continue;
        for (const QString& wanted : preference.drivers)
            for (const OdbcDriver& driver : installed)
                // Windows compares driver names without regard to case.
                if (driver.name.compare(wanted, Qt::CaseInsensitive) == 0)
                    return driver.name;
    }
    return std::nullopt;
}

std::optional<QString> installedMdbTools(const std::vector<OdbcDriver>& installed) {
    for (const OdbcDriver& driver : installed)
        if (fileNameOf(driver.library).startsWith(kMdbToolsLibrary))
            return driver.name;
    return std::nullopt;
}

} // namespace

std::optional<AccessFormat> accessFormatOf(QByteArrayView head) {
    if (head.size() < kAccessHeadSize)
        return std::nullopt;
    const QByteArrayView magic = head.sliced(kMagicOffset, kJetMagic.size());
    if (magic == kJetMagic)
        return AccessFormat::Mdb;
    if (magic == kAceMagic)
        return AccessFormat::Accdb;
    return std::nullopt;
}

std::variant<AccessDriver, NoAccessDriver>
chooseAccessDriver(const std::vector<OdbcDriver>& installed, const QString& path,
                   AccessFormat format, AccessEngine engine, AccessDriverFamily family) {
    switch (family) {
    case AccessDriverFamily::Microsoft:
        if (const auto name = installedMicrosoftDriver(installed, format, engine))
            return AccessDriver{*name};
        return NoAccessDriver{
            kMicrosoftMissing.arg(path, kAceDriver, QString::number(kProgramBits))};
    case AccessDriverFamily::MdbTools:
        // MDBTools reads both formats, whichever engine was asked for.
        if (const auto name = installedMdbTools(installed))
            return AccessDriver{*name};
        return NoAccessDriver{kMdbToolsMissing.arg(path)};
    }
    Q_UNREACHABLE();
}
