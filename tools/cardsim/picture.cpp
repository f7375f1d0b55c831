#include "picture.h"

#include "platform/cp932.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

namespace cardsim {

namespace {

// The card in device units: about 54 by 86 mm, on a neutral background. The device's 0/0
// lies 12 units in from the card's left edge and, below 12 units from its top edge, as
// far again as a cell rises above its baseline: a line standing on y 0 is wholly on the card.
constexpr QSizeF CardSize(340, 540);
constexpr qreal CornerRadius = 20;
constexpr QPointF PrintOrigin(12, 12 + CellAscent);
constexpr qreal Margin = 16;

const char FontFamily[] = "Noto Sans Mono CJK JP";

const QColor Background(0xB4, 0xB8, 0xBC);
const QColor CardColour(Qt::white);
const QColor Ink(0x1E, 0x1E, 0x1E);

// Each character in its own cell, as the device's fixed-pitch font places it, standing on
// the line's baseline; a glyph wider than its cell (U+FFFD among them) is narrowed to fit.
void drawLine(QPainter& painter, const SurfaceLine& line) {
    const QFontMetricsF metrics(painter.font());
    QPointF cell(line.x, line.y);
    for (const TextRun& run : line.runs)
        for (const QChar character : run.text) {
            const qreal cellWidth = cp932::byteLength(character) * CellWidthPerByte;
            const qreal glyphWidth = metrics.horizontalAdvance(character);
            const qreal narrowing = glyphWidth > cellWidth ? cellWidth / glyphWidth : 1.0;
            painter.save();
            painter.translate(cell);
            painter.scale(run.size.width * narrowing, run.size.height);
            painter.drawText(QPointF(0, 0), QString(character));
            painter.restore();
            cell.rx() += cellWidth * run.size.width;
        }
}

} // namespace

QPointF picturePoint(qreal x, qreal y) {
    return (QPointF(Margin, Margin) + PrintOrigin + QPointF(x, y)) * PixelsPerUnit;
}

QImage drawSurface(const std::vector<SurfaceLine>& lines) {
    QImage image(((CardSize + QSizeF(2 * Margin, 2 * Margin)) * PixelsPerUnit).toSize(),
                 QImage::Format_RGB32);
    image.fill(Background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(PixelsPerUnit, PixelsPerUnit);

    QPainterPath card;
    card.addRoundedRect(QRectF(QPointF(Margin, Margin), CardSize), CornerRadius, CornerRadius);
    painter.fillPath(card, CardColour);
    // Nothing prints past the card's edge.
    painter.setClipPath(card);

    QFont font(FontFamily);
    font.setPixelSize(CellHeight);
    painter.setFont(font);
    painter.setPen(Ink);
    painter.translate(QPointF(Margin, Margin) + PrintOrigin);
    for (const SurfaceLine& line : lines)
        drawLine(painter, line);
    return image;
}

bool writePicture(const QString& path, const std::vector<SurfaceLine>& lines) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && drawSurface(lines).save(&file, "PNG") &&
           file.commit();
}

} // namespace cardsim
