/*
 * Tests the stay-on-top timer, the open dialog that carries one, the open dialog's file-filter
 * conversion and the delayed stay-on-top helper. Waits are measured in multiples of the timer
 * interval and run through UiTestApplication's Pump and WaitFor, so timers fire while the test
 * waits.
 */
#include "ui/stay_on_top.h"

#include "ui/open_dialog_on_top.h"
#include "ui/window_helpers.h"
#include "ui_test_application.h"

#include <gtest/gtest.h>

#include <QDialog>

namespace qo {
namespace {

using test::UiTestApplication;

// Three intervals leave room for a tick that lands late; at the 500 ms interval checked below,
// this is 1500 ms.
constexpr int kTickWaitMs = TStayOnTop::kIntervalMs * 3;

TEST(StayOnTopTest, TicksOnlyWhileEnabledAndOnlyWithAWindow) {
    UiTestApplication application;
    QDialog window;
    QWidget* answered = nullptr;
    int asked = 0;
    TStayOnTop stayOnTop;
    stayOnTop.SetOnGetWindow([&] {
        ++asked;
        return answered;
    });
    // The timer is set up but inactive until SetEnabled(true), so pumping past one interval must
    // not ask for a window.
    EXPECT_EQ(stayOnTop.Timer().interval(), 500);
    EXPECT_FALSE(stayOnTop.Timer().isActive());
    UiTestApplication::Pump(TStayOnTop::kIntervalMs + 200);
    EXPECT_EQ(asked, 0);

    stayOnTop.SetEnabled(true);
    EXPECT_TRUE(UiTestApplication::WaitFor([&] { return asked > 0; }, kTickWaitMs));
    // A null answer from the callback makes the tick do nothing.
    EXPECT_FALSE(window.isVisible()); // no window answered: nothing happens

    answered = &window;
    // Once the callback answers a window, a tick must both show it and set it to stay on top.
    EXPECT_TRUE(UiTestApplication::WaitFor([&] { return window.isVisible() && StaysOnTop(&window); }, kTickWaitMs));

    stayOnTop.SetEnabled(false);
    const int askedWhenDisabled = asked;
    UiTestApplication::Pump(TStayOnTop::kIntervalMs + 200);
    EXPECT_EQ(asked, askedWhenDisabled);
}

// Both callbacks are parented to the dialog and run inside its exec loop. The check at 2 × 500 +
// 300 = 1300 ms comes after at least two ticks since the other window took the foreground at 100
// ms.
TEST(StayOnTopTest, OpenDialogComesBackOnTopWithoutEndingItsModalRun) {
    UiTestApplication application;
    TOpenDialogOnTop dialog;
    QDialog other;
    EXPECT_FALSE(dialog.StayOnTop().Timer().isActive());
    // Another window takes the foreground while the dialog runs; the next tick brings the dialog back.
    QTimer::singleShot(100, &dialog, [&] {
        other.show();
        QApplication::setActiveWindow(&other);
    });
    bool onTopWhileRunning = false;
    bool activeWhileRunning = false;
    bool stillRunning = false;
    QTimer::singleShot(TStayOnTop::kIntervalMs * 2 + 300, &dialog, [&] {
        onTopWhileRunning = StaysOnTop(&dialog);
        activeWhileRunning = QApplication::activeWindow() == &dialog;
        stillRunning = dialog.isVisible();
        dialog.reject();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(stillRunning);
    EXPECT_TRUE(onTopWhileRunning);
    EXPECT_TRUE(activeWhileRunning);

    // The timer stays on after the dialog closes, and its ticks do not bring the dialog back.
    EXPECT_TRUE(dialog.StayOnTop().Timer().isActive());
    UiTestApplication::Pump(kTickWaitMs);
    EXPECT_FALSE(dialog.isVisible());
}

// Each pattern after the bar gets an upper-case twin and the semicolons become spaces. A lone *
// has no case and stays single, and text with no bar passes through unchanged.
TEST(StayOnTopTest, TheOpenDialogsPatternsMatchEitherLetterCase) {
    EXPECT_EQ(OpenDialogNameFilter("File certificato|*.pfx;*.pem;*.p12"),
              "File certificato (*.pfx *.PFX *.pem *.PEM *.p12 *.P12)");
    EXPECT_EQ(OpenDialogNameFilter("Tutti i file|*"), "Tutti i file (*)");
    EXPECT_EQ(OpenDialogNameFilter("Senza modelli"), "Senza modelli");
}

TEST(StayOnTopTest, LaterPutsTheWindowOnTopOnceTheDelayIsOver) {
    UiTestApplication application;
    QDialog window;
    window.show();
    int settingReads = 0;
    StayOnTopLater(&window, true, [&] {
        ++settingReads;
        return false;
    });
    // At half the delay the window must not yet stay on top, and the setting callback must not
    // have been read.
    UiTestApplication::Pump(kStayOnTopDelayMs / 2);
    EXPECT_FALSE(StaysOnTop(&window));
    EXPECT_EQ(settingReads, 0); // the setting is read when the delay is over, not before
    EXPECT_TRUE(UiTestApplication::WaitFor([&] { return StaysOnTop(&window); }, kStayOnTopDelayMs));
    EXPECT_EQ(settingReads, 1);
}

// The window is destroyed inside the block, before the delay ends, so the pending step must not
// even read the setting.
TEST(StayOnTopTest, LaterDoesNothingForAWindowThatIsGone) {
    UiTestApplication application;
    int settingReads = 0;
    {
        QDialog window;
        window.show();
        StayOnTopLater(&window, false, [&] {
            ++settingReads;
            return true;
        });
    }
    UiTestApplication::Pump(kStayOnTopDelayMs + 300);
    EXPECT_EQ(settingReads, 0);
}

} // namespace
} // namespace qo
