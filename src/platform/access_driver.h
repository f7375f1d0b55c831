#pragma once
// Which ODBC driver opens an Access file. The file's format (Jet's .mdb or the Access 2007
// .accdb, as its first bytes declare) decides which drivers can read it; the engine that
// its connection text asked for decides which of those comes first.

#include "platform/internal/odbc_drivers.h"

#include <QByteArrayView>
#include <QString>
#include <optional>
#include <variant>
#include <vector>

enum class AccessFormat { Mdb, Accdb };

// The engine a connection text's provider names: ACE (Access 2007 and later) or Jet 4.0.
enum class AccessEngine { Ace, Jet };

// The Access drivers a platform has: Microsoft's on Windows, MDBTools' elsewhere.
enum class AccessDriverFamily { Microsoft, MdbTools };
#ifdef Q_OS_WIN
inline constexpr AccessDriverFamily kAccessDriversHere = AccessDriverFamily::Microsoft;
#else
inline constexpr AccessDriverFamily kAccessDriversHere = AccessDriverFamily::MdbTools;
#endif

// How many first bytes of a file declare its Access format.
inline constexpr qsizetype kAccessHeadSize = 19;

// The Access format that a file's first bytes declare; none for any other file.
std::optional<AccessFormat> accessFormatOf(QByteArrayView head);

struct AccessDriver {
    QString name;
};

// No installed driver reads the file. The message names the file and the driver to
// install, in words the integrator can act on.
struct NoAccessDriver {
    QString message;
};

std::variant<AccessDriver, NoAccessDriver>
chooseAccessDriver(const std::vector<OdbcDriver>& installed, const QString& path,
                   AccessFormat format, AccessEngine engine,
                   AccessDriverFamily family = kAccessDriversHere);
