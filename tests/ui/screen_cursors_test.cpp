#include "ui/screen_cursors.h"

#include "app/program_constants.h"
#include "ui_test_application.h"

#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace qo {
namespace {

// The start-up steps run before the application exists; the window layer makes the pen from the image they left.
TEST(ScreenCursorsTest, CursorNumberFiveIsThePenWithItsTipAsHotSpot) {
    ConstantsModuleStartUp();
    const test::UiTestApplication application;

    const QCursor pen = ScreenCursor(5);
    ASSERT_EQ(pen.shape(), Qt::BitmapCursor);
    const QImage image = pen.pixmap().toImage();
    ASSERT_EQ(image.size(), QSize(32, 32));
    ASSERT_TRUE(image.hasAlphaChannel());
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(31, 31)), 0);

    // The tip is the one opaque pixel furthest to the lower left.
    const QPoint hotSpot = pen.hotSpot();
    ASSERT_TRUE(image.rect().contains(hotSpot));
    EXPECT_EQ(qAlpha(image.pixel(hotSpot)), 255);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) != 0 && QPoint(x, y) != hotSpot) {
                EXPECT_LT(y - x, hotSpot.y() - hotSpot.x()) << x << "," << y;
            }
        }
    }

    EXPECT_EQ(ScreenCursor(5).pixmap().cacheKey(), pen.pixmap().cacheKey()); // made once
    EXPECT_EQ(ScreenCursor(4).shape(), Qt::ArrowCursor);                     // no image under that number
}

} // namespace
} // namespace qo
