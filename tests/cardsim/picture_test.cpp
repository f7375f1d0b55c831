#include "cardsim/picture.h"

#include "application.h"

#include <QRect>
#include <gtest/gtest.h>

using namespace cardsim;

namespace {

// Pixels dark enough to be print: the card is white, the background a light grey.
int inkIn(const QImage& image, const QRect& area) {
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += qGray(image.pixel(x, y)) < 128;
    return count;
}

// The pixels of the device's area from x/y, `width` by `height` units.
QRect deviceArea(qreal x, qreal y, qreal width, qreal height) {
    return QRectF(picturePoint(x, y), picturePoint(x + width, y + height)).toAlignedRect();
}

DecodedLine line(int x, int y, std::vector<TextRun> runs) {
    return {QString::number(x), QString::number(y), x, y, std::move(runs)};
}

class CardsimPicture : public testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
};

TEST_F(CardsimPicture, EachLineStandsInItsCellsAtItsPosition) {
    const QImage image = drawSurface({
        line(16, 100, {{{1, 1}, "8888"}}),
        line(16, 200, {{{2, 2}, "88"}}),
        line(175, 300, {{{1, 1}, QString::fromUtf8("氏")}}),
        {"x", "y", std::nullopt, std::nullopt, {{{1, 1}, "8888"}}},
    });
    ASSERT_FALSE(image.isNull());

    const QRect normal = deviceArea(16, 100, 4 * CellWidthPerByte, CellHeight);
    EXPECT_GT(inkIn(image, deviceArea(16, 100, CellWidthPerByte, CellHeight)), 0) << "first";
    EXPECT_GT(
        inkIn(image, deviceArea(16 + 3 * CellWidthPerByte, 100, CellWidthPerByte, CellHeight)), 0)
        << "fourth character, three cells on";

    // Double size: twice as tall and twice as wide.
    const QRect emphasised = deviceArea(16, 200, 4 * CellWidthPerByte, 2 * CellHeight);
    EXPECT_GT(
        inkIn(image, deviceArea(16, 200 + CellHeight + 2, 4 * CellWidthPerByte, CellHeight - 4)),
        0);
    EXPECT_GT(inkIn(image, deviceArea(16 + 2 * CellWidthPerByte + 2, 200, 2 * CellWidthPerByte - 4,
                                      2 * CellHeight)),
              0);

    // A kanji takes two bytes' cells.
    const QRect kanji = deviceArea(175, 300, 2 * CellWidthPerByte, CellHeight);
    EXPECT_GT(
        inkIn(image, deviceArea(175 + CellWidthPerByte + 2, 300, CellWidthPerByte - 4, CellHeight)),
        0);

    // Nothing else is drawn: the line without a position is left out.
    EXPECT_EQ(inkIn(image, image.rect()),
              inkIn(image, normal) + inkIn(image, emphasised) + inkIn(image, kanji));
}

TEST_F(CardsimPicture, CardShapedAndNothingPrintsPastItsEdge) {
    const QImage image = drawSurface({line(6, 4, {{{2, 2}, QString(60, 'W')}})});
    ASSERT_FALSE(image.isNull());
    const double proportion = double(image.height()) / image.width();
    EXPECT_GT(proportion, 1.45);
    EXPECT_LT(proportion, 1.65);
    EXPECT_GT(inkIn(image, image.rect()), 0);
    // The line runs far beyond the card's width; the background beside the card stays bare.
    const QRect besideTheCard(image.width() - PixelsPerUnit * 8, 0, PixelsPerUnit * 8,
                              image.height());
    EXPECT_EQ(inkIn(image, besideTheCard), 0);
    EXPECT_EQ(image.pixel(image.width() - 1, image.height() / 10),
              image.pixel(image.width() - 1, image.height() / 2));
}

} // namespace
