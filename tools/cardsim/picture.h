#pragma once
// A picture of the card's printed surface as the clerk sees it: the card upright, each
// line at its position in the device's character cells. Drawing needs a QGuiApplication
// (the offscreen platform will do).

#include "card.h"
#include "print_text.h"

#include <QImage>
#include <QPointF>
#include <QString>
#include <vector>

namespace cardsim {

inline constexpr int PixelsPerUnit = 2;

// The device's character cell: 24 units tall and 12 wide for each byte the character
// takes in Shift-JIS, so that lines 30 units apart keep a gap.
inline constexpr int CellHeight = 24;
inline constexpr int CellWidthPerByte = 12;

// Where the device's point x/y lies in the picture, in pixels.
QPointF picturePoint(qreal x, qreal y);

// Lines without a readable position cannot be placed and are left out.
QImage drawSurface(const std::vector<DecodedLine>& lines);

// Replaces the PNG at `path` in one piece, so that a reader never sees half a picture.
bool writePicture(const QString& path, const std::vector<PrintLine>& lines);

} // namespace cardsim
