#include "cardsim/picture.h"

#include "application.h"

#include <QRect>
#include <gtest/gtest.h>
#include <optional>
#include <utility>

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

// The pixels of the cells of a line standing on `baseline`, `width` units wide, for
// characters `height` times the normal size.
QRect cellsOn(qreal x, qreal baseline, qreal width, int height = 1) {
    return deviceArea(x, baseline - height * CellAscent, width, height * CellHeight);
}

// The first and last pixel rows with ink; none on a bare card.
std::optional<std::pair<int, int>> inkedRows(const QImage& image) {
    std::optional<std::pair<int, int>> rows;
    for (int y = 0; y < image.height(); ++y)
        if (inkIn(image, QRect(0, y, image.width(), 1)) > 0)
            rows = {rows ? rows->first : y, y};
    return rows;
}

SurfaceLine line(int x, int y, std::vector<TextRun> runs) {
    return {x, y, std::move(runs)};
}

class CardsimPicture : public testing::Test {
protected:
    static void SetUpTestSuite() { ensureApplication(); }
};

TEST_F(CardsimPicture, EachLineStandsOnItsBaselineInItsCells) {
    const QImage image = drawSurface({
        line(16, 100, {{{1, 1}, "8888"}}),
        line(16, 200, {{{2, 2}, "88"}}),
        line(175, 300, {{{1, 1}, QString::fromUtf8("氏")}}),
    });
    ASSERT_FALSE(image.isNull());

    const QRect normal = cellsOn(16, 100, 4 * CellWidthPerByte);
    EXPECT_GT(inkIn(image, cellsOn(16, 100, CellWidthPerByte)), 0) << "first";
    EXPECT_GT(inkIn(image, cellsOn(16 + 3 * CellWidthPerByte, 100, CellWidthPerByte)), 0)
        << "fourth character, three cells on";
    // Digits stand on the baseline: nothing of them below it, where a cell whose top
    // were at y would have them.
    EXPECT_EQ(inkIn(image, deviceArea(16, 101, 4 * CellWidthPerByte, CellHeight)), 0);

    // Double size: twice as tall, growing upwards from the baseline, and twice as wide.
    const QRect emphasised = cellsOn(16, 200, 4 * CellWidthPerByte, 2);
    EXPECT_GT(inkIn(image,
                    deviceArea(16, 200 - 2 * CellAscent + 2, 4 * CellWidthPerByte, CellAscent - 4)),
              0)
        << "the upper half";
    EXPECT_GT(inkIn(image, deviceArea(16 + 2 * CellWidthPerByte + 2, 200 - 2 * CellAscent,
                                      2 * CellWidthPerByte - 4, 2 * CellAscent)),
              0)
        << "the second character";
    EXPECT_EQ(inkIn(image, deviceArea(16, 201, 4 * CellWidthPerByte, CellHeight)), 0);

    // A kanji takes two bytes' cells.
    const QRect kanji = cellsOn(175, 300, 2 * CellWidthPerByte);
    EXPECT_GT(inkIn(image, cellsOn(175 + CellWidthPerByte + 2, 300, CellWidthPerByte - 4)), 0);

    // Nothing else is drawn.
    EXPECT_EQ(inkIn(image, image.rect()),
              inkIn(image, normal) + inkIn(image, emphasised) + inkIn(image, kanji));
}

// The layouts place a double-size entry at x 175 or 184 on the y of the label beside it or
// up to 12 below, and the next line 30 to 40 further down. Standing on their baselines the
// two keep apart; drawn from the top of their cells the entry would run into the next line.
TEST_F(CardsimPicture, DoubleSizeEntryKeepsClearOfTheLineUnderIt) {
    const struct {
        SurfaceLine entry;
        SurfaceLine next;
    } cases[] = {
        {line(175, 192, {{{2, 2}, "1234"}}),
         line(6, 230, {{{1, 1}, QString::fromUtf8("前回 12/01")}})},
        {line(184, 172, {{{2, 2}, "120"}}), line(16, 202, {{{1, 1}, "Wg 8888 My"}})},
        {line(175, 162, {{{2, 2}, "88"}}), line(6, 202, {{{1, 1}, "8888"}})},
    };
    for (const auto& c : cases) {
        const auto entry = inkedRows(drawSurface({c.entry}));
        const auto next = inkedRows(drawSurface({c.next}));
        ASSERT_TRUE(entry && next) << c.entry.y;
        EXPECT_LT(entry->second, next->first) << c.entry.y << " over " << c.next.y;
        EXPECT_LE(entry->second, picturePoint(0, c.entry.y + CellHeight - CellAscent).y());
    }
}

TEST_F(CardsimPicture, CardShapedAndNothingPrintsPastItsEdge) {
    const QImage image = drawSurface({line(6, 64, {{{2, 2}, QString(60, 'W')}})});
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
