/*
 * Checks two bitmap helpers against a picture whose left half is red and right half blue: the size
 * comparison and a resize that stretches to any size.
 */
#include "ui/bitmap_helpers.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace qo {
namespace {

// Left half red, right half blue.
QImage TwoColourImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    // The right fill starts at width / 2 and spans width - width / 2 columns, so an odd width such
    // as 41 still covers every column (20 + 21).
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return image;
}

TEST(BitmapHelpersTest, SizeDiffersByEitherSide) {
    const QImage image = TwoColourImage(40, 20);
    EXPECT_FALSE(BitmapSizeDiffers(image, 40, 20));
    EXPECT_TRUE(BitmapSizeDiffers(image, 41, 20));
    EXPECT_TRUE(BitmapSizeDiffers(image, 40, 19));
}

TEST(BitmapHelpersTest, ResizeStretchesTheWholePicture) {
    const QImage image = TwoColourImage(40, 20);
    const QImage resized = ResizeBitmap(image, 100, 100); // a different aspect: no margins, no cropping
    ASSERT_EQ(resized.size(), QSize(100, 100));
    // Pixels two in from each corner stay clear of the blended seam in the middle, so they show
    // where each half landed after stretching.
    EXPECT_EQ(QColor(resized.pixel(2, 2)), QColor(Qt::red));
    EXPECT_EQ(QColor(resized.pixel(2, 97)), QColor(Qt::red));
    EXPECT_EQ(QColor(resized.pixel(97, 2)), QColor(Qt::blue));
    EXPECT_EQ(QColor(resized.pixel(97, 97)), QColor(Qt::blue));

    QImage same = ResizeBitmap(image, 40, 20);
    EXPECT_EQ(same, image);
    same.setPixel(0, 0, qRgb(0, 255, 0));
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::red)); // a copy, not the caller's picture
}

} // namespace
} // namespace qo
