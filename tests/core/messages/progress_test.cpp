/*
 * Checks the progress window through the fake port. Every shown text goes to the parameters log
 * with a "PROGRESS : " prefix, and a silent session opens the window only when forced. An empty
 * text shows the last one again, HideProgress drops the window while CloseProgress only hides it,
 * and without a port only the log entries remain.
 */
#include "core/messages/progress.h"

#include "support/session_environment.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

using test::SessionEnvironment;

class ProgressTest : public testing::Test {
protected:
    SessionEnvironment environment_;
    TQoMemorySession& session_ = environment_.Session();
    test::FakeUiPort& ui_ = environment_.Ui();
};

TEST_F(ProgressTest, EveryTextIsLoggedAndASilentSessionShowsOnlyWhenForced) {
    SessionEnvironment::MakeSilent(session_);
    ShowProgress(&session_, "Apertura dispositivo");
    EXPECT_FALSE(ui_.ProgressExists);
    EXPECT_FALSE(IsProgressVisible());

    ShowProgress(&session_, "Scrittura", true);
    EXPECT_TRUE(IsProgressVisible());
    EXPECT_EQ(ui_.ProgressText, "Scrittura");
    EXPECT_EQ(ui_.ProgressSession, &session_);
    EXPECT_EQ(SessionEnvironment::ParamsLog(session_),
              (std::vector<std::string>{"PROGRESS : Apertura dispositivo", "PROGRESS : Scrittura"}));
}

TEST_F(ProgressTest, AnEmptyTextShowsTheLastOne) {
    // The fourth argument asks for a centred window, which the fake counts.
    ShowProgress(&session_, "A", false, true);
    EXPECT_EQ(ui_.ProgressCentred, 1);
    HideProgress();
    EXPECT_FALSE(ui_.ProgressExists);
    HideProgress(); // without a window: nothing

    // An empty text reuses the last text, which outlives the window.
    ShowProgress(&session_, "");
    EXPECT_TRUE(ui_.ProgressVisible);
    EXPECT_EQ(ui_.ProgressText, "A");
    EXPECT_EQ(LastProgressText(), "A");

    // Closing keeps the window for the next show.
    CloseProgress();
    EXPECT_FALSE(IsProgressVisible());
    EXPECT_TRUE(ui_.ProgressExists);
    ShowProgress(&session_, "");
    EXPECT_EQ(ui_.ProgressText, "A");
}

TEST_F(ProgressTest, WithoutAPortTheTextIsLoggedAndNothingElse) {
    // The fake is restored before the log is read, so later checks and tests still have a port.
    IUiPort* fake = SetUiPort(nullptr);
    ShowProgress(&session_, "B");
    EXPECT_FALSE(IsProgressVisible());
    HideProgress();
    CloseProgress();
    SetUiPort(fake);
    EXPECT_EQ(SessionEnvironment::ParamsLog(session_), std::vector<std::string>{"PROGRESS : B"});
    EXPECT_NE(environment_.ProgramLog().find("ShowProgress: no user interface"), std::string::npos);
}

} // namespace
} // namespace qo
