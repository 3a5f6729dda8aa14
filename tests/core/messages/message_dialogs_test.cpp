/*
 * Drives ShowMsgDialog and the list requests through a fake user-interface port inside a session
 * environment rooted at the machine hive. It checks which boxes reach the port, and how a
 * remembered answer is stored in the setting options under MessageResponseKey of the text and then
 * returned without a box. It also checks that an unwritable store disables the remember box, that
 * cursor confinement is suspended while a box is open, and what each request answers when no port
 * is set.
 */
#include "core/messages/message_dialogs.h"

#include "core/messages/message_layer.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "common/digest.h"
#include "common/qo_exception.h"
#include "support/fake_cursor_manager.h"
#include "support/session_environment.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace qo {
namespace {

using test::SessionEnvironment;

class MessageDialogsTest : public testing::Test {
protected:
    // Asks a yes/no question that offers the remember box. With -1 the tests see the pressed
    // button remembered; any other value is stored in its place.
    int Ask(const std::string& text, int answerToRemember = -1) {
        return ShowMsgDialog(&session_, "Quillora", "Attenzione", text, kButtonsYesNo, kIconQuestion, nullptr, true,
                             answerToRemember);
    }

    SessionEnvironment environment_{platform::RegistryRoot::LocalMachine};
    TQoMemorySession& session_ = environment_.Session();
    test::FakeUiPort& ui_ = environment_.Ui();
};

TEST_F(MessageDialogsTest, ARememberedAnswerIsReturnedWithoutTheBox) {
    ui_.AnswerMsgDialog(mrYes, true);
    EXPECT_EQ(Ask("Sovrascrivere il file?"), mrYes);
    EXPECT_EQ(ui_.MsgDialogs.back().NotShowAgain, NotShowAgainBox::Enabled);

    EXPECT_EQ(Ask("Sovrascrivere il file?"), mrYes);
    // The key is the text, so the same text is not asked again while a different text still is.
    EXPECT_EQ(ui_.MsgDialogs.size(), 1u) << "the second box is answered from the settings";

    ui_.AnswerMsgDialog(mrNo);
    EXPECT_EQ(Ask("Cancellare il file?"), mrNo);
    EXPECT_EQ(ui_.MsgDialogs.size(), 2u) << "another text is still asked";
    // The program log brackets each box with begin and end lines and records the box's modal
    // result between them.
    const std::string log = environment_.ProgramLog();
    EXPECT_NE(log.find("ShowMsgDialog - begin"), std::string::npos);
    EXPECT_NE(log.find("TformMsgDialog.ShowModal=7"), std::string::npos);
    EXPECT_NE(log.find("ShowMsgDialog - end"), std::string::npos);
}

TEST_F(MessageDialogsTest, TheAnswerToRememberIsStoredWhateverWasPressed) {
    ui_.AnswerMsgDialog(mrNo, true);
    // Pressing No with the tick stores mrYes, the answer to remember, while this first call still
    // returns the No that was pressed.
    EXPECT_EQ(Ask("Continuare?", mrYes), mrNo) << "the call itself answers the button pressed";
    EXPECT_EQ(Ask("Continuare?", mrYes), mrYes);
    EXPECT_EQ(ui_.MsgDialogs.size(), 1u);
    EXPECT_EQ(session_.GetSettingOptions().GetMessageResponse(MessageResponseKey("Continuare?")), mrYes);
}

TEST_F(MessageDialogsTest, AnUntickedBoxRemembersNothing) {
    ui_.AnswerMsgDialog(mrYes, false);
    Ask("Procedere?");
    ui_.AnswerMsgDialog(mrNo, false);
    EXPECT_EQ(Ask("Procedere?"), mrNo);
    EXPECT_EQ(ui_.MsgDialogs.size(), 2u);
}

TEST_F(MessageDialogsTest, AStoreThatCannotBeWrittenShowsTheBoxDisabled) {
    // With the machine hive read-only, the remember box is shown disabled, so a ticked answer is
    // dropped.
    environment_.Settings().MakeMachineHiveUnwritable();
    ui_.AnswerMsgDialog(mrYes, true);
    EXPECT_EQ(Ask("Procedere?"), mrYes);
    EXPECT_EQ(ui_.MsgDialogs.back().NotShowAgain, NotShowAgainBox::Disabled);
    ui_.AnswerMsgDialog(mrNo);
    EXPECT_EQ(Ask("Procedere?"), mrNo) << "nothing was remembered";
}

TEST_F(MessageDialogsTest, AFailedWriteIsLoggedAndTheAnswerStillReturned) {
    // The store fails between the showing of the box and the storing of its answer.
    ui_.WhileMsgDialogOpen = [this](const MsgDialogRequest&) {
        environment_.Settings().MakeMachineHiveUnwritable();
    };
    ui_.AnswerMsgDialog(mrYes, true);
    EXPECT_EQ(Ask("Procedere?"), mrYes);
    // The box was already offered enabled; only the later write fails, and that failure is logged
    // without losing the answer.
    EXPECT_EQ(ui_.MsgDialogs.back().NotShowAgain, NotShowAgainBox::Enabled);
    const std::string log = environment_.ProgramLog();
    EXPECT_NE(log.find("ShowMsgDialog - answer not remembered"), std::string::npos);
    EXPECT_NE(log.find("ShowMsgDialog - end"), std::string::npos);
}

TEST_F(MessageDialogsTest, OfferAndClosingByItself) {
    struct Case {
        bool Offer;
        bool AutoClose;
        NotShowAgainBox Expected;
    };
    const Case cases[] = {
        {false, false, NotShowAgainBox::Hidden},
        {true, false, NotShowAgainBox::Enabled},
        {true, true, NotShowAgainBox::Hidden},
    };
    // The remember box appears only when offered, and a box that closes by itself hides it even
    // when offered.
    for (const Case& c : cases) {
        ShowMsgDialog(&session_, "c", "t", "x", kButtonsOk, kIconInformation, nullptr, c.Offer, -1, c.AutoClose);
        EXPECT_EQ(ui_.MsgDialogs.back().NotShowAgain, c.Expected);
        EXPECT_EQ(ui_.MsgDialogs.back().AutoClose, c.AutoClose);
    }
}

TEST_F(MessageDialogsTest, TheCursorConfinementRestsWhileABoxIsOpen) {
    test::FakeCursorManager cursorManager;
    std::vector<bool> whileOpen;
    ui_.WhileMsgDialogOpen = [&](const MsgDialogRequest&) {
        // Records whether confinement was suspended while each box was open. The third box throws
        // so the test can check that the suspension is lifted when ShowMsgDialog leaves by an
        // exception.
        whileOpen.push_back(cursorManager.Suspended());
        if (whileOpen.size() == 3) {
            throw QOException("window system gone");
        }
    };
    ShowMsgDialog(&session_, "c", "t", "x", kButtonsOk, kIconWarning);
    ShowMsgDialog(&session_, "c", "t", "y", kButtonsOk, kIconWarning, nullptr, false, -1, true);
    EXPECT_THROW(ShowMsgDialog(&session_, "c", "t", "z", kButtonsOk, kIconWarning), QOException);
    EXPECT_EQ(whileOpen, (std::vector<bool>{true, false, true})) << "a box that closes by itself leaves it on";
    EXPECT_FALSE(cursorManager.Suspended()) << "also after a box that ended by an exception";
}

TEST_F(MessageDialogsTest, WithoutAPortRequestsAnswerAsCancelled) {
    // SetUiPort returns the port it replaces, so the fake can be put back before the log is read.
    IUiPort* fake = SetUiPort(nullptr);
    EXPECT_EQ(ShowMsgDialog(&session_, "c", "t", "senza finestre", kButtonsYesNo, kIconQuestion), mrCancel);
    std::string value = "kept";
    EXPECT_FALSE(ShowListLockUp(nullptr, &session_, "c", "p", {"a", "b"}, value));
    EXPECT_EQ(value, "kept");
    ShowMsgListDialog(&session_, "c", "t", kIconInformation, {"A"}, {"1"});
    SetUiPort(fake);
    const std::string log = environment_.ProgramLog();
    for (const char* request : {"ShowMsgDialog", "ShowListLockUp", "ShowMsgListDialog"}) {
        EXPECT_NE(log.find(std::string(request) + ": no user interface"), std::string::npos) << request;
    }
}

TEST_F(MessageDialogsTest, ListRequestsReachThePortAsGiven) {
    ui_.AnswerListLockUp("Dispositivo B");
    std::string value = "dispositivo";
    // The value passed in reaches the port as the current choice, and the chosen entry is written
    // back into it.
    EXPECT_TRUE(ShowListLockUp(nullptr, &session_, "Scelta", "Dispositivi", {"Dispositivo B", "Dispositivo A"}, value));
    EXPECT_EQ(value, "Dispositivo B");
    EXPECT_EQ(ui_.ListLockUps.back().Value, "dispositivo");
    // An answer of nullopt stands for a cancelled list, giving false and leaving the value
    // unchanged.
    ui_.AnswerListLockUp(std::nullopt);
    EXPECT_FALSE(ShowListLockUp(nullptr, &session_, "Scelta", "Dispositivi", {"X"}, value));
    EXPECT_EQ(value, "Dispositivo B");

    ShowMsgListDialog(&session_, "Quillora", "Informazioni", kIconInformation, {"Descrizione=150", "Valore=150"},
                      {"Nome|x"});
    ASSERT_EQ(ui_.MsgListDialogs.size(), 1u);
    EXPECT_EQ(ui_.MsgListDialogs.back().Rows, std::vector<std::string>{"Nome|x"});
}

TEST(MessageResponseKeyTest, DigestsTheWindows1252Bytes) {
    // "è" is one byte (E8) in Windows-1252; "€" is 80.
    EXPECT_EQ(MessageResponseKey("Non è possibile"), MD5Hex("Non \xE8 possibile"));
    EXPECT_EQ(MessageResponseKey("5 €"), MD5Hex("5 \x80"));
    EXPECT_EQ(MessageResponseKey("plain ASCII"), MD5Hex("plain ASCII"));
    // A text that Windows-1252 cannot hold is digested as it is.
    EXPECT_EQ(MessageResponseKey("文档"), MD5Hex("文档"));
}

} // namespace
} // namespace qo
