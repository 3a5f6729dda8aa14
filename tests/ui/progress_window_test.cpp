/*
 * Tests the program-wide progress window driven by ShowProgress and HideProgress, which the test
 * environment exposes through Port().ProgressWindow(). Repeated ShowProgress calls reuse the one
 * window and only change its message. An empty message keeps the last one shown, even across
 * HideProgress. The window keeps working after the session it was made with is gone.
 */
#include "ui/progress_window.h"

#include "core/messages/progress.h"
#include "support/ui/ui_environment.h"
#include "ui/window_helpers.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(ProgressWindowTest, ShowsTheTextOnTopAndCentresWhenAsked) {
    // A single 1600x900 screen, so the centred position can be worked out below.
    test::UiEnvironment environment({{0, 0, 1600, 900}});
    // The last argument asks for centring.
    ShowProgress(&environment.Session(), "<b>Attenzione</b> non rimuovere il dispositivo", false, true);
    TformProgress* window = environment.Port().ProgressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(StaysOnTop(window));
    EXPECT_EQ(window->windowTitle().toStdString(), " Quillora");
    auto* label = window->findChild<QLabel*>("labelMessage");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text().toStdString(), "<b>Attenzione</b> non rimuovere il dispositivo");
    EXPECT_FALSE(window->findChild<QWidget*>("progressBar")->isVisible());
    // Centred on the screen: a 400-wide window gets x = (1600 - 400) / 2 = 600.
    EXPECT_EQ(window->geometry().topLeft(), QPoint((1600 - window->width()) / 2, (900 - window->height()) / 2));

    ShowProgress(&environment.Session(), "Secondo passo");
    EXPECT_EQ(environment.Port().ProgressWindow(), window) << "one window for the whole program";
    EXPECT_EQ(window->Message().toStdString(), "Secondo passo");

    HideProgress();
    // HideProgress clears the window pointer.
    EXPECT_EQ(environment.Port().ProgressWindow(), nullptr);
    ShowProgress(&environment.Session(), "");
    // The empty text brings back the message from before the hide.
    EXPECT_EQ(environment.Port().ProgressWindow()->Message().toStdString(), "Secondo passo");
}

TEST(ProgressWindowTest, NeverUsesASessionThatIsGone) {
    test::UiEnvironment environment;
    auto session = TQoMemorySession::Create();
    ShowProgress(session.get(), "Apertura");
    session.reset();
    // The window made with the freed session still shows, hands over and comes back.
    ShowProgress(nullptr, "Scrittura");
    TformProgress* window = environment.Port().ProgressWindow();
    ASSERT_NE(window, nullptr);
    // After the handover, the window no longer reports its session as a child.
    EXPECT_FALSE(window->GetSession().IsChild());
    ShowProgress(&environment.Session(), "", false, true);
    EXPECT_TRUE(IsProgressVisible());
}

} // namespace
} // namespace qo
