/*
 * Tests the base window class on faked screen layouts. It covers where a new window is placed,
 * when the mouse is confined to a screen and when it is released, how a progress window is hidden
 * and brought back, and how maximise and minimise can be vetoed. It also covers how display and
 * size-move notifications reach the overridable hooks, what Esc and the close box return, and how
 * a window keeps a session after losing the one it was given. TestForm overrides the base hooks to
 * choose its monitor and signature wishes and records every hook call in Calls. UiEnvironment
 * supplies the screens and the session, and FakeCursorManager logs cursor calls.
 */
#include "ui/form_base.h"

#include "core/messages/progress.h"
#include "core/session/params.h"
#include "core/session/qo_memory.h"
#include "devices/screen/cursor_manager.h"
#include "support/fake_cursor_enforcer.h"
#include "support/fake_cursor_manager.h"
#include "support/ui/modal_dialog_driver.h"
#include "support/ui/ui_environment.h"
#include "ui/form_timestamp.h"
#include "ui/progress_window.h"
#include "ui/window_helpers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace qo {
namespace {

using test::ModalDialogDriver;
using test::ScreenGeometry;

// A window whose monitor wishes and hooks the tests choose; the hooks record what the base form calls.
class TestForm : public TformBase {
public:
    TestForm(QWidget* owner, TQoMemorySession* session, bool signatureForm = false, int monitorNumber = 0)
        : TformBase(owner, session), signatureForm_(signatureForm), monitorNumber_(monitorNumber) {
        // A fixed 400 by 300 size lets each expected position be computed from form->size().
        resize(400, 300);
    }

    bool IsSignatureForm() const override { return signatureForm_; }
    int MonitorNumber() const override { return monitorNumber_; }
    void ResolutionChanged(int width, int height) override {
        Calls.push_back("resolution " + std::to_string(width) + "x" + std::to_string(height));
    }
    void OrientationChanged(bool landscape) override { Calls.push_back(landscape ? "landscape" : "portrait"); }
    // Answers the base's maximise question with AllowMaximize, which the veto test flips.
    // OnBeforeMaximize can still overrule this answer.
    void BeforeMaximize(bool& allow) override { allow = AllowMaximize; }
    void EnterSizeMove() override { Calls.push_back("enter"); }
    void ExitSizeMove() override { Calls.push_back("exit"); }

    using TformBase::Position;
    std::vector<std::string> Calls;
    // Read by BeforeMaximize; true by default so maximising works unless a test turns it off.
    bool AllowMaximize = true;

private:
    bool signatureForm_;
    int monitorNumber_;
};

// Each rectangle is x, y, width, height. The third screen of kThreeScreens lies left of the
// primary at negative x, yet monitor 3 still selects it by list position.
const std::vector<ScreenGeometry> kOneScreen{{0, 0, 1920, 1080}};
const std::vector<ScreenGeometry> kTwoScreens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
const std::vector<ScreenGeometry> kThreeScreens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}, {-1024, 0, 1024, 768}};

// Where the window stands once shown: top left.
QPoint ShownAt(TformBase& form) {
    form.show();
    QCoreApplication::processEvents();
    return form.geometry().topLeft();
}

// Integer centring, matching the base. For a 400x300 form in a 1920x1080 area at the origin: 960 -
// 200 = 760 and 540 - 150 = 390, giving (760, 390).
QPoint CentredIn(const QRect& area, const QSize& size) {
    return {area.left() + area.width() / 2 - size.width() / 2, area.top() + area.height() / 2 - size.height() / 2};
}

TEST(FormBasePlacementTest, MonitorWishesOnOneTwoAndThreeScreens) {
    struct Case {
        const char* Name;
        const std::vector<ScreenGeometry>* Screens;
        bool SignatureForm;
        int MonitorNumber;
        std::optional<int> ExpectedScreen; // index into the screens; nullopt: the screen centre of the primary
        // Whether showing the form should produce exactly one cursor-manager call, the one that
        // confines the mouse.
        bool Confined;
    };
    // A monitor number N selects screen N-1 only when N is 2 or more and that screen exists; that
    // screen's available geometry is used. Monitor 1, a number past the screen count, or any wish
    // on a single screen falls back to the primary screen's full geometry. A signature form is
    // confined only on more than one screen.
    const Case cases[] = {
        {"signature form, one screen", &kOneScreen, true, 0, std::nullopt, false},
        {"monitor 2, one screen", &kOneScreen, false, 2, std::nullopt, false},
        {"signature form, two screens", &kTwoScreens, true, 0, 0, true},
        {"monitor 2, two screens", &kTwoScreens, false, 2, 1, false},
        {"monitor 3, three screens", &kThreeScreens, false, 3, 2, false},
        {"monitor 4, three screens", &kThreeScreens, false, 4, std::nullopt, false},
        {"monitor 1, three screens", &kThreeScreens, false, 1, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh environment per case, so each case sees only its own screens and its own
        // cursor-call log.
        test::UiEnvironment environment(*c.Screens);
        test::FakeCursorManager cursorManager;
        {
            // The form lives in an inner scope so it is destroyed before the removal and restore
            // checks below.
            auto form = TformBase::Create<TestForm>(nullptr, &environment.Session(), c.SignatureForm, c.MonitorNumber);
            const QPoint at = ShownAt(*form);
            const QList<QScreen*> screens = QGuiApplication::screens();
            const QRect area = c.ExpectedScreen ? screens.at(*c.ExpectedScreen)->availableGeometry()
                                                : QGuiApplication::primaryScreen()->geometry();
            EXPECT_EQ(at, CentredIn(area, form->size()));
            EXPECT_EQ(cursorManager.Calls.size(), c.Confined ? 1u : 0u);
        }
        // Destroying the window removes its constraints; on the primary screen the cursor stays where it is.
        EXPECT_EQ(std::count_if(cursorManager.Calls.begin(), cursorManager.Calls.end(),
                                [](const std::string& call) { return call.starts_with("remove "); }),
                  1);
        // value_or(0) treats the fallback cases as the primary screen, so a restore is expected
        // only for monitor 2 or 3.
        EXPECT_EQ(std::count(cursorManager.Calls.begin(), cursorManager.Calls.end(), "restore "),
                  c.ExpectedScreen.value_or(0) != 0 ? 1 : 0);
    }
}

// The program's own cursor manager: a signature form on two screens holds the mouse on the primary one while it
// is open.
TEST(FormBasePlacementTest, SignatureFormConfinesTheMouseUntilItGoes) {
    test::UiEnvironment environment(kTwoScreens);
    test::FakeCursorEnforcer desktop;
    TQOCursorManager manager;
    // Installs the real cursor manager globally and keeps the previous one. It must be put back at
    // the end, or later tests would inherit this manager.
    ICursorManager* previous = SetCursorManager(&manager);
    // The mouse-control parameter must be set before the form is created and shown, because
    // confinement is decided then.
    environment.Session().ParamsEx().SetValue("AdvancedSignature.MouseControl", "1");
    {
        auto form = TformBase::Create<TestForm>(nullptr, &environment.Session(), true);
        EXPECT_EQ(ShownAt(*form), CentredIn(QGuiApplication::primaryScreen()->availableGeometry(), form->size()));
        ASSERT_EQ(manager.Count(), 1);
        EXPECT_EQ(manager.LastSet()->Tag, "@PMC");
        EXPECT_EQ(manager.LastSet()->Rules.front().Rect, (TRect{0, 0, 1920, 1080}));
        // A move to x 2500 on the second screen is refused. The cursor is clamped to the primary
        // screen's last column, 1919, since that screen spans 0 to 1919.
        EXPECT_FALSE(desktop.Send(TMouseMessage::Move, {2500, 300}));
        EXPECT_EQ(desktop.Cursor, (TPoint{1919, 300}));
    }
    // Destroying the form removed the rule set, so the same move now goes through.
    EXPECT_EQ(manager.Count(), 0);
    EXPECT_TRUE(desktop.Send(TMouseMessage::Move, {2500, 300}));
    SetCursorManager(previous);
}

// A signature form of the program's own kind, not a test form that says it is one.
TEST(FormBasePlacementTest, TheTimestampFormIsASignatureFormThatConfinesTheMouse) {
    test::UiEnvironment environment(kTwoScreens);
    test::FakeCursorEnforcer desktop;
    TQOCursorManager manager;
    ICursorManager* previous = SetCursorManager(&manager);
    environment.Session().ParamsEx().SetValue("AdvancedSignature.MouseControl", "1");
    {
        // The same checks as above, with TformTimestamp, which declares itself a signature form in
        // its own code.
        auto form = TformBase::Create<TformTimestamp>(nullptr, &environment.Session());
        EXPECT_EQ(ShownAt(*form), CentredIn(QGuiApplication::primaryScreen()->availableGeometry(), form->size()));
        ASSERT_EQ(manager.Count(), 1);
        EXPECT_EQ(manager.LastSet()->Tag, "@PMC");
        EXPECT_EQ(manager.LastSet()->Rules.front().Rect, (TRect{0, 0, 1920, 1080}));
    }
    EXPECT_EQ(manager.Count(), 0);
    SetCursorManager(previous);
}

TEST(FormBasePlacementTest, ChildSessionsCentreOnTheScreenAndStayOnTop) {
    test::UiEnvironment environment(kTwoScreens);
    // A child of the root session. Windows given it centre on the screen and stay on top, while a
    // window of the root session does not stay on top.
    auto child = TQoMemorySession::CreateWithParent(environment.Session().shared_from_this());
    auto form = TformBase::Create<TestForm>(nullptr, child.get());
    EXPECT_EQ(form->Position(), TformBase::TPosition::ScreenCenter);
    EXPECT_TRUE(StaysOnTop(form.get()));
    // ScreenCenter uses the primary screen's full geometry, here the 1920x1080 rectangle at the
    // origin.
    EXPECT_EQ(ShownAt(*form), CentredIn(QRect(0, 0, 1920, 1080), form->size()));

    auto rootForm = TformBase::Create<TestForm>(nullptr, &environment.Session());
    EXPECT_FALSE(StaysOnTop(rootForm.get()));
}

TEST(FormBasePlacementTest, TheSessionsDefaultOwnerWindowIsCentredOn) {
    test::UiEnvironment environment(kTwoScreens);
    // The owner has no session and sits on the second screen at (2000, 100). It is held in a
    // shared_ptr because SetDefaultOwnerWindow is given one.
    auto owner = std::shared_ptr<TestForm>(TformBase::Create<TestForm>(nullptr, nullptr));
    owner->setGeometry(2000, 100, 900, 700);
    owner->show();
    environment.Session().GetMemory().SetDefaultOwnerWindow(owner);
    auto form = TformBase::Create<TestForm>(nullptr, &environment.Session());
    EXPECT_EQ(form->Position(), TformBase::TPosition::OwnerFormCenter);
    // Centred on the owner's frame geometry, decorations included, not on its client area.
    EXPECT_EQ(ShownAt(*form), CentredIn(owner->frameGeometry(), form->size()));
}

TEST(FormBaseProgressTest, AWindowShownOverTheProgressHidesItUntilItGoes) {
    test::UiEnvironment environment;
    // Progress is shown first. The form shown over it hides it and records that in
    // ProgressWasVisible, and destroying the form brings progress back with the same message.
    ShowProgress(&environment.Session(), "Scrittura in corso", false, false);
    ASSERT_TRUE(IsProgressVisible());
    {
        auto form = TformBase::Create<TestForm>(nullptr, &environment.Session());
        form->show();
        EXPECT_FALSE(IsProgressVisible());
        EXPECT_TRUE(form->ProgressWasVisible);
    }
    EXPECT_TRUE(IsProgressVisible());
    EXPECT_EQ(environment.Port().ProgressWindow()->Message().toStdString(), "Scrittura in corso");

    // Without a visible progress window nothing comes back.
    HideProgress();
    { TformBase::Create<TestForm>(nullptr, &environment.Session())->show(); }
    // Progress was hidden beforehand, so showing and destroying a form leaves it hidden.
    EXPECT_FALSE(IsProgressVisible());
}

TEST(FormBaseWindowManagerTest, AVetoedMaximiseLeavesTheWindowAsItWas) {
    test::UiEnvironment environment;
    auto form = TformBase::Create<TestForm>(nullptr, &environment.Session());
    form->show();
    int afterMaximize = 0;
    // Counts how often the maximise actually completed.
    form->OnAfterMaximize = [&](TformBase&) {
        ++afterMaximize;
    };

    form->AllowMaximize = false;
    // The vetoed command returns false, and the state stays unchanged.
    EXPECT_FALSE(form->HandleSystemCommand(TformBase::TSystemCommand::Maximize));
    EXPECT_FALSE(form->windowState().testFlag(Qt::WindowMaximized));
    // A window manager that maximises on its own is undone.
    form->setWindowState(Qt::WindowMaximized);
    EXPECT_FALSE(form->windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(afterMaximize, 0);

    // The event may overrule the window's own answer.
    form->OnBeforeMaximize = [](TformBase&, bool& allow) {
        allow = true;
    };
    // With the event answering true, the command succeeds even though AllowMaximize is still
    // false, and OnAfterMaximize fires once.
    EXPECT_TRUE(form->HandleSystemCommand(TformBase::TSystemCommand::Maximize));
    EXPECT_TRUE(form->windowState().testFlag(Qt::WindowMaximized));
    EXPECT_EQ(afterMaximize, 1);

    bool minimizeAsked = false;
    form->OnBeforeMinimize = [&](TformBase&, bool& allow) {
        minimizeAsked = true;
        allow = false;
    };
    // Setting the minimised state directly also asks OnBeforeMinimize, and its veto puts the
    // previous state back.
    form->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(minimizeAsked);
    EXPECT_FALSE(form->windowState().testFlag(Qt::WindowMinimized));
}

TEST(FormBaseWindowManagerTest, DisplayChangesAndSizeMoveLoops) {
    test::UiEnvironment environment(kOneScreen);
    auto form = TformBase::Create<TestForm>(nullptr, &environment.Session());
    // Filled at construction from the single 1920x1080 screen.
    EXPECT_EQ(form->MonitorWidth, 1920);
    EXPECT_EQ(form->MonitorHeight, 1080);
    EXPECT_TRUE(form->Landscape);

    // The unchanged resolution reports nothing. 1280x1024 reports only the resolution, since it is
    // still landscape. 1024x1280 reports the resolution and then the switch to portrait.
    form->HandleDisplayChange(1920, 1080);
    form->HandleDisplayChange(1280, 1024);
    form->HandleDisplayChange(1024, 1280);
    form->HandleEnterSizeMove();
    form->HandleExitSizeMove();
    EXPECT_EQ(form->Calls,
              (std::vector<std::string>{"resolution 1280x1024", "resolution 1024x1280", "portrait", "enter", "exit"}));
    EXPECT_FALSE(form->Landscape);
}

TEST(FormBaseModalResultTest, EscAndTheCloseBoxGiveCancel) {
    test::UiEnvironment environment;
    // A fresh form for each pass, since each ShowModal runs its own modal loop.
    for (const bool escape : {true, false}) {
        auto form = TformBase::Create<TestForm>(nullptr, &environment.Session());
        ModalDialogDriver::OnNextModal([escape](QWidget& dialog) {
            if (escape) {
                ModalDialogDriver::PressKey(dialog, QString(), Qt::Key_Escape);
            } else {
                dialog.close();
            }
        });
        EXPECT_EQ(form->ShowModal(), mrCancel);
    }
    auto form = TformBase::Create<TestForm>(nullptr, &environment.Session());
    // Setting a modal result from inside the loop ends the loop with that result.
    ModalDialogDriver::OnNextModal([&form](QWidget&) { form->SetModalResult(mrYes); });
    EXPECT_EQ(form->ShowModal(), mrYes);

    // A window shown without a modal run stays on Esc.
    form->show();
    // Outside ShowModal, Esc does not close the window.
    ModalDialogDriver::PressKey(*form, QString(), Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
}

TEST(FormBaseSessionTest, AWindowOutlivesTheSessionItWasGiven) {
    test::UiEnvironment environment;
    auto session = TQoMemorySession::Create();
    auto form = TformBase::Create<TestForm>(nullptr, session.get());
    EXPECT_EQ(&form->GetSession(), session.get());
    // Dropping the only outside reference to the session. GetSession then returns a root session
    // the window created itself, and returns that same session on later calls.
    session.reset();
    TQoMemorySession& own = form->GetSession();
    EXPECT_FALSE(own.IsChild());
    EXPECT_EQ(&form->GetSession(), &own) << "the window keeps the session it made";
}

} // namespace
} // namespace qo
