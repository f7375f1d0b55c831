#pragma once
// A picture of the card's printed surface as the clerk sees it: the card upright, each
// line at its position in the device's character cells. Drawing needs a QGuiApplication
// (the offscreen platform will do).

#include "card.h"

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
// A line's y is its baseline, and the cell stands on it as the ideographic em box of Noto
// CJK does: 0.88 of its height above the baseline, the rest below. A taller size grows
// upwards from the baseline, so a double-size entry keeps clear of the line under it.
inline constexpr qreal CellAscent = 0.88 * CellHeight;

// Where the device's point x/y lies in the picture, in pixels.
QPointF picturePoint(qreal x, qreal y);

QImage drawSurface(const std::vector<SurfaceLine>& lines);

// Replaces the PNG at `path` in one piece, so that a reader never sees half a picture.
bool writePicture(const QString& path, const std::vector<SurfaceLine>& lines);

} // namespace cardsim
