/*
 * Tests the form placement helpers. SetFormRectInMonitor either centres a form's current size in a
 * monitor's work area or stretches it over that area, and it logs the request through the program
 * log. FitToAspectRatio recomputes one side of a width and height pair from a ratio, rounds the
 * half values as the cases list, and raises QOException when either ratio part is zero.
 */
#include "common/form_geometry.h"

#include "common/start_up_values.h"
#include "common/program_log.h"
#include "common/qo_exception.h"
#include "support/file_fixtures.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(FormGeometryTest, CentresOrFillsInTheWorkArea) {
    const struct {
        const char* name;
        TRect workArea;
        int width;
        int height;
        bool fill;
        TFormBounds expected;
    } cases[] = {
        {"centred", {0, 0, 1920, 1040}, 500, 301, false, {"", 710, 370, 500, 301}},
        {"centred on a second monitor", {1920, 0, 3200, 1024}, 400, 300, false, {"", 2360, 362, 400, 300}},
        {"left of and above the primary monitor", {-1281, -3, 0, 1021}, 301, 201, false, {"", -791, 409, 301, 201}},
        {"larger than the area", {0, 0, 800, 600}, 1001, 700, false, {"", -100, -50, 1001, 700}},
        {"filled", {1920, 40, 3200, 1064}, 500, 301, true, {"", 1920, 40, 1280, 1024}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at 5,5 shows that Left and Top are always replaced; the form name plays no part
        // in the geometry.
        TFormBounds form{"TformSignature", 5, 5, c.width, c.height};
        SetFormRectInMonitor(form, TMonitorArea{2, c.workArea}, c.fill);
        EXPECT_EQ(form.Left, c.expected.Left);
        EXPECT_EQ(form.Top, c.expected.Top);
        EXPECT_EQ(form.Width, c.expected.Width);
        EXPECT_EQ(form.Height, c.expected.Height);
    }
}

// The log is written only while the lock exists and the logging switch is on, so both are set up
// before the call and the lock is freed before the file is read.
TEST(FormGeometryTest, PlacementIsLoggedBeforeTheChange) {
    const test::TempDir dir;
    StartUpValues values;
    values.LogFilePath = dir.Folder() + "qoca.log";
    SetStartUpValues(values);
    SetLoggingSwitch(true);
    CreateLogLock();
    TFormBounds form{"TformTimestamp", 0, 0, 500, 301};
    SetFormRectInMonitor(form, TMonitorArea{2, TRect{1920, 0, 3200, 1024}}, true);
    FreeLogLock();
    const std::string log = test::ReadFileBytes(values.LogFilePath);
    // The logged size is 500x301, the size before filling, not the 1280x1024 the form gets.
    const std::string line =
        " - SetFormRectInMonitor: Form=TformTimestamp, FormWidth=500, FormHeight=301, MonitorNum=2, "
        "AMonitor.WorkareaRect=(1920,0,3200,1024\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
}

// The smaller side is recomputed from the larger one, and the width is recomputed on a tie.
// Example: 300x400 at 16:9 keeps 400 and sets the width to 400 * 16 / 9 = 711.1, which is 711; 1x1
// at 3:2 sets the width to 1.5, which is 2.
TEST(FormGeometryTest, FitsTheSmallerSideToTheRatio) {
    const struct {
        int width, height, ratioWidth, ratioHeight;
        int expectedWidth, expectedHeight;
    } cases[] = {
        {400, 300, 4, 3, 400, 300},  {300, 400, 16, 9, 711, 400},
        {640, 100, 16, 9, 640, 360}, {1, 1, 3, 2, 2, 1}, // 1.5 goes to the even 2
        {5, 1, 10, 1, 5, 0},                             // 0.5 goes to the even 0
        {7, 1, 2, 1, 7, 4},                              // 3.5 goes to the even 4
        {9, 1, 2, 1, 9, 4},                              // 4.5 goes to the even 4
        {11, 10, 22, 5, 11, 2},                          // 2.5 goes to the even 2
        {0, 0, 4, 3, 0, 0},
    };
    for (const auto& c : cases) {
        int width = c.width;
        int height = c.height;
        FitToAspectRatio(width, height, c.ratioWidth, c.ratioHeight);
        EXPECT_EQ(width, c.expectedWidth) << c.width << "x" << c.height << " " << c.ratioWidth << ":" << c.ratioHeight;
        EXPECT_EQ(height, c.expectedHeight)
            << c.width << "x" << c.height << " " << c.ratioWidth << ":" << c.ratioHeight;
    }
}

// A zero ratio part raises before either side is touched, so both keep their values.
TEST(FormGeometryTest, RatioWithoutShapeRaises) {
    int width = 400;
    int height = 300;
    EXPECT_THROW(FitToAspectRatio(width, height, 0, 3), QOException);
    EXPECT_THROW(FitToAspectRatio(width, height, 4, 0), QOException);
    EXPECT_EQ(width, 400);
    EXPECT_EQ(height, 300);
}

} // namespace
} // namespace qo
