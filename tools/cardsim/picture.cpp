#include "picture.h"

#include "platform/cp932.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>

namespace cardsim {

namespace {

// The card in device units: about 54 by 86 mm, with the device's 0/0 a little in from
// its top left corner, on a neutral background.
constexpr QSizeF CardSize(340, 540);
constexpr qreal CornerRadius = 20;
constexpr QPointF PrintOrigin(12, 12);
constexpr qreal Margin = 16;

// The ideographic em box of Noto CJK stands 0.88 em above the baseline; the cell's top
// is the em box's top.
constexpr qreal EmBoxAscent = 0.88;
const char FontFamily[] = "Noto Sans Mono CJK JP";

const QColor Background(0xB4, 0xB8, 0xBC);
const QColor CardColour(Qt::white);
const QColor Ink(0x1E, 0x1E, 0x1E);

// Each character in its own cell, as the device's fixed-pitch font places it; a glyph
// wider than its cell (U+FFFD among them) is narrowed to fit.
void drawLine(QPainter& painter, const DecodedLine& line) {
    const QFontMetricsF metrics(painter.font());
    QPointF cell(*line.x, *line.y);
    for (const TextRun& run : line.runs)
        for (const QChar character : run.text) {
            const qreal cellWidth = cp932::byteLength(character) * CellWidthPerByte;
            const qreal glyphWidth = metrics.horizontalAdvance(character);
            const qreal narrowing = glyphWidth > cellWidth ? cellWidth / glyphWidth : 1.0;
            painter.save();
            painter.translate(cell);
            painter.scale(run.size.width * narrowing, run.size.height);
            painter.drawText(QPointF(0, CellHeight * EmBoxAscent), QString(character));
            painter.restore();
            cell.rx() += cellWidth * run.size.width;
        }
}

} // namespace

QPointF picturePoint(qreal x, qreal y) {
    return (QPointF(Margin, Margin) + PrintOrigin + QPointF(x, y)) * PixelsPerUnit;
}

QImage drawSurface(const std::vector<DecodedLine>& lines) {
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
    for (const DecodedLine& line : lines)
        if (line.x && line.y)
            drawLine(painter, line);
    return image;
}

bool writePicture(const QString& path, const std::vector<PrintLine>& lines) {
    std::vector<DecodedLine> decoded;
    decoded.reserve(lines.size());
    for (const PrintLine& line : lines)
        decoded.push_back(decodePrintLine(line));
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && drawSurface(decoded).save(&file, "PNG") &&
           file.commit();
}

} // namespace cardsim
