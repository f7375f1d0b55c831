#pragma once
// The card kept in a file between runs (`--card FILE`): its tracks and the lines on its
// surface, as JSON a person can read and edit.
//
//   {
//       "tracks": [
//           {"track": 1, "text": "..."},
//           {"track": 2, "text": ";0000012345=N?"},
//           {"track": 3, "hex": "3B 39 3F"}
//       ],
//       "surface": [
//           {"x": 184, "y": 172, "runs": [{"attribute":"22","text":"12"}]}
//       ]
//   }
//
// A track is "text" (its CP932 bytes) when that gives its bytes back exactly and holds no
// control character, else "hex". A line's "y" is its baseline; "attribute" is the size as
// the host sends it after ESC e (height digit, width digit).

#include "card.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

namespace cardsim {

struct CardFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

QByteArray cardFileText(const CardContent& content);
// Throws CardFileError naming the line or the entry at fault.
CardContent parseCardFile(const QByteArray& text);

// None when there is no file yet: the card is blank. Throws CardFileError when the file
// cannot be read or is not a card.
std::optional<CardContent> loadCardFile(const QString& path);
// Written whole to a temporary file and renamed over the old one, so that a kill never
// leaves half a card.
bool saveCardFile(const QString& path, const CardContent& content);

} // namespace cardsim
