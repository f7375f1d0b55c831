/*
 * Tests chooseAccessDriver and accessFormatOf. Each table row gives the installed ODBC drivers,
 * the file format and the engine asked for, and the test compares the chosen driver name, or the
 * "none:" message, with the expected text. The driver family passed in sets the rules: the
 * Microsoft family matches drivers by registered name without regard to case, and the MdbTools
 * family matches by library. accessFormatOf is fed 64-byte headers with a signature placed at a
 * chosen offset.
 */
#include "platform/access_driver.h"

#include <gtest/gtest.h>

namespace {

const QString kAce = QStringLiteral("Microsoft Access Driver (*.mdb, *.accdb)");
const QString kJet = QStringLiteral("Microsoft Access Driver (*.mdb)");
const OdbcDriver kAceDriver{kAce, QStringLiteral("ACEODBC.DLL")};
const OdbcDriver kJetDriver{kJet, QStringLiteral("odbcjt32.dll")};
const OdbcDriver kSqlite{QStringLiteral("SQLite3"), QStringLiteral("libsqlite3odbc.so")};
// As Debian's odbc-mdbtools package registers it, and as an integrator might by hand.
const OdbcDriver kDebianMdbTools{QStringLiteral("MDBTools"), QStringLiteral("libmdbodbc.so")};
// The third MdbTools case still picks this entry although its file name and its driver name differ
// from the Debian ones.
const OdbcDriver kOwnMdbTools{QStringLiteral("Access (wide)"),
                              QStringLiteral("/usr/lib/odbc/libmdbodbcW.so")};

// The .mdb extension here only shows up in messages; in the Accdb cases the format argument, not
// this extension, decides the driver.
const QString kFile = QStringLiteral("c:/front/Ondrel.mdb");

// Folds the variant into one comparable string: the driver name on success, or the message with
// "none: " in front, so a failure can never equal a driver name.
QString chosen(const std::variant<AccessDriver, NoAccessDriver>& choice) {
    if (const auto* driver = std::get_if<AccessDriver>(&choice))
        return driver->name;
    return QStringLiteral("none: ") + std::get<NoAccessDriver>(choice).message;
}

// The pointer width of the test build, e.g. 8-byte pointers give "64"; the expected message names
// the redistributable of this width.
QString programBits() {
    return QString::number(sizeof(void*) * 8);
}

TEST(AccessDriver, TheFileFormatLimitsTheMicrosoftDriversAndTheEngineOrdersThem) {
    // Every missing case of the Microsoft family expects this one text, naming the newer driver
    // even when Jet was asked for.
    const QString missing =
        QStringLiteral("none: Access ファイル 'c:/front/Ondrel.mdb' を開く ODBC ドライバー "
                       "'Microsoft Access Driver (*.mdb, *.accdb)' がインストールされていません。"
                       "Microsoft Access Database Engine 2016 Redistributable の %1 ビット版を"
                       "インストールしてください。")
            .arg(programBits());
    // Only the case differs from kAce and there is no library; the last case expects this spelling
    // back, so the chooser returns the registered name, not its own constant.
    const OdbcDriver aceOtherCase{QStringLiteral("microsoft access driver (*.MDB, *.ACCDB)"), {}};
    const struct {
        std::vector<OdbcDriver> installed;
        AccessFormat format;
        AccessEngine engine;
        QString expected;
    } cases[] = {
        // Listed Jet first: the engine asked for, not the listing, orders them.
        {{kJetDriver, kAceDriver}, AccessFormat::Mdb, AccessEngine::Ace, kAce},
        {{kAceDriver, kJetDriver}, AccessFormat::Mdb, AccessEngine::Jet, kJet},
        {{kSqlite, kAceDriver}, AccessFormat::Mdb, AccessEngine::Jet, kAce},
        {{kJetDriver}, AccessFormat::Mdb, AccessEngine::Ace, kJet},
        // The old driver cannot read the Access 2007 format, whatever was asked for.
        {{kJetDriver, kAceDriver}, AccessFormat::Accdb, AccessEngine::Jet, kAce},
        {{kJetDriver}, AccessFormat::Accdb, AccessEngine::Ace, missing},
        {{kJetDriver}, AccessFormat::Accdb, AccessEngine::Jet, missing},
        {{}, AccessFormat::Mdb, AccessEngine::Ace, missing},
        // MDBTools is no driver of Windows, whatever it reads elsewhere.
        {{kSqlite, kDebianMdbTools}, AccessFormat::Mdb, AccessEngine::Jet, missing},
        // Windows compares driver names without case; the name goes on as registered.
        {{aceOtherCase}, AccessFormat::Accdb, AccessEngine::Ace, aceOtherCase.name},
    };
    // The table rows have no labels, so the failure text names the format, the engine and the
    // driver count.
    for (const auto& c : cases)
        EXPECT_EQ(chosen(chooseAccessDriver(c.installed, kFile, c.format, c.engine,
                                            AccessDriverFamily::Microsoft)),
                  c.expected)
            << "format " << int(c.format) << ", engine " << int(c.engine) << ", "
            << c.installed.size() << " drivers";
}

TEST(AccessDriver, MdbToolsIsKnownByItsLibraryForEitherFormatAndEngine) {
    const QString missing =
        QStringLiteral("none: Access ファイル 'c:/front/Ondrel.mdb' を読む ODBC ドライバー "
                       "'MDBTools' (libmdbodbc.so) が登録されていません。odbc-mdbtools パッケージを"
                       "インストールしてください。");
    // The library's folder is called libmdbodbc, but the file is the SQLite one; the expected miss
    // shows that the folder name does not count.
    const OdbcDriver inFolderOfThatName{QStringLiteral("Other"),
                                        QStringLiteral("/opt/libmdbodbc/libsqlite3odbc.so")};
    // A driver registered as MDBTools but with no library is not chosen, so for this family the
    // name alone is not enough.
    const OdbcDriver unregisteredLibrary{QStringLiteral("MDBTools"), {}};
    const struct {
        std::vector<OdbcDriver> installed;
        AccessFormat format;
        AccessEngine engine;
        QString expected;
    } cases[] = {
        {{kSqlite, kDebianMdbTools}, AccessFormat::Mdb, AccessEngine::Jet, "MDBTools"},
        {{kDebianMdbTools}, AccessFormat::Accdb, AccessEngine::Ace, "MDBTools"},
        {{kSqlite, kOwnMdbTools}, AccessFormat::Mdb, AccessEngine::Ace, kOwnMdbTools.name},
        // Microsoft's names mean nothing here.
        {{kAceDriver, kJetDriver}, AccessFormat::Mdb, AccessEngine::Ace, missing},
        {{inFolderOfThatName}, AccessFormat::Mdb, AccessEngine::Ace, missing},
        {{unregisteredLibrary}, AccessFormat::Mdb, AccessEngine::Ace, missing},
        {{}, AccessFormat::Accdb, AccessEngine::Jet, missing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chosen(chooseAccessDriver(c.installed, kFile, c.format, c.engine,
                                            AccessDriverFamily::MdbTools)),
                  c.expected)
            << "format " << int(c.format) << ", engine " << int(c.engine) << ", "
            << c.installed.size() << " drivers";
}

TEST(AccessDriver, TheMessageKeepsThePathAsItStands) {
    // A path is text, never a placeholder of the message.
    const QString path = QStringLiteral("d:/店舗 %1 %3/Ondrel.accdb");
    for (const auto family : {AccessDriverFamily::Microsoft, AccessDriverFamily::MdbTools}) {
        const QString message =
            chosen(chooseAccessDriver({}, path, AccessFormat::Accdb, AccessEngine::Ace, family));
        // The path holds %1 and %3; had the path gone through QString::arg placeholders, they
        // would have been replaced, so both families must show the quoted path unchanged.
        EXPECT_TRUE(message.contains(u'\'' + path + u'\'')) << message.toStdString();
    }
}

TEST(AccessDriver, TheFormatIsWhatTheFirstBytesDeclare) {
    // With the default offset of 4 the signature sits where it is read; at offset 0 it is expected
    // to give no format.
    const auto head = [](QByteArrayView magic, qsizetype at = 4) {
        QByteArray bytes(64, '\0');
        bytes.replace(at, magic.size(), magic.toByteArray());
        return bytes;
    };
    // "Standard Jet DB" is 15 bytes at offset 4 and ends at byte 19, so keeping 19 bytes keeps the
    // whole signature, while 18 cuts its last byte and gives no format; the lower-case "ace" also
    // fails, so the match is case-sensitive.
    const struct {
        QByteArray head;
        std::optional<AccessFormat> format;
    } cases[] = {
        {head("Standard Jet DB"), AccessFormat::Mdb},
        {head("Standard ACE DB"), AccessFormat::Accdb},
        {head("Standard Jet DB").first(19), AccessFormat::Mdb},
        {head("Standard Jet DB").first(18), std::nullopt},
        {head("Standard Jet DB", 0), std::nullopt},
        {head("Standard ace DB"), std::nullopt},
        {QByteArray("SQLite format 3\0", 16), std::nullopt},
        {QByteArray(), std::nullopt},
    };
    // On failure the header is printed as hex, since it is mostly zero bytes.
    for (const auto& c : cases)
        EXPECT_EQ(accessFormatOf(c.head), c.format) << c.head.toHex().toStdString();
}

} // namespace
