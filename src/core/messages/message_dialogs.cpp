/*
 * Turns the foundation's box requests into requests of the UI port. ShowMsgDialog first looks for
 * an answer remembered under the text's MD5 key and shows the box only when none is stored. While
 * the box is open, a scoped guard suspends the cursor confinement, and a ticked answer is stored
 * afterwards. The list and look-up boxes go straight to the port. Each routine logs and falls back
 * to a default answer when no port is registered.
 */
#include "core/messages/message_dialogs.h"

#include "core/messages/cursor_manager_access.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "common/digest.h"
#include "common/program_log.h"
#include "platform/text_encoding.h"

namespace qo {

namespace {

// Suspends the cursor confinement for the time a message box is open, also when the box ends by an exception.
class CursorSuspension {
public:
    // With suspend false, or with no manager registered, the guard holds nullptr and neither the
    // constructor nor the destructor does anything.
    explicit CursorSuspension(bool suspend) : manager_(suspend ? GetCursorManager() : nullptr) {
        if (manager_) {
            manager_->SetSuspended(true);
        }
    }
    ~CursorSuspension() {
        if (manager_) {
            manager_->SetSuspended(false);
        }
    }
    CursorSuspension(const CursorSuspension&) = delete;
    CursorSuspension& operator=(const CursorSuspension&) = delete;

private:
    ICursorManager* manager_;
};

// The box is enabled only while the settings store accepts writes, so the user is never offered a
// tick that could not be stored.
NotShowAgainBox NotShowAgainState(const TSettingOptions& settings, bool offer, bool autoClose) {
    if (!offer || autoClose) {
        return NotShowAgainBox::Hidden;
    }
    return settings.IsStoreWritable() ? NotShowAgainBox::Enabled : NotShowAgainBox::Disabled;
}

// A remembered answer that cannot be stored is logged; the box has been answered all the same.
void RememberAnswer(TSettingOptions& settings, const std::string& key, int answer) {
    // The exception stops here, so ShowMsgDialog returns the modal result whether it was stored or
    // not.
    try {
        settings.SetMessageResponse(key, answer);
    } catch (const std::exception& e) {
        WriteLogLine(std::string("ShowMsgDialog - answer not remembered: ") + e.what());
    }
}

} // namespace

std::string MessageResponseKey(std::string_view text) {
    const std::optional<std::string> windows1252 = platform::Utf8ToWindows1252(text);
    return MD5Hex(windows1252 ? *windows1252 : text);
}

int ShowMsgDialog(TQoMemorySession* session, const std::string& caption, const std::string& title,
                  const std::string& text, int buttons, int icon, ISessionForm* owner, bool offerNotShowAgain,
                  int answerToRemember, bool autoClose) {
    WriteLogLine("ShowMsgDialog - begin");
    const TSessionOrTemporary current(session);
    TSettingOptions& settings = current->GetSettingOptions();

    MsgDialogRequest request;
    request.Session = &*current;
    request.Owner = owner;
    request.Caption = caption;
    request.Title = title;
    request.Text = text;
    request.Buttons = buttons;
    request.Icon = icon;
    request.NotShowAgain = NotShowAgainState(settings, offerNotShowAgain, autoClose);
    request.AutoClose = autoClose;

    const std::string key = MessageResponseKey(text);
    int result = settings.GetMessageResponse(key);
    // A stored response below 0 means no answer is remembered for this text.
    if (result < 0) {
        // Without a port, the default-constructed answer stands in for the user's.
        MsgDialogAnswer answer;
        if (IUiPort* port = GetUiPort()) {
            // The guard ends with this block, so the confinement resumes as soon as the port
            // returns or throws. A box that closes by itself leaves the confinement active.
            const CursorSuspension suspension(!autoClose);
            answer = port->ShowMsgDialog(request);
        } else {
            LogNoUiPort("ShowMsgDialog");
        }
        result = answer.ModalResult;
        WriteLogLine("TformMsgDialog.ShowModal=" + std::to_string(result));
        if (request.NotShowAgain == NotShowAgainBox::Enabled && answer.NotShowAgainTicked) {
            // A negative answerToRemember stores the button that was pressed. For example, -1 with
            // an OK result stores that OK result.
            RememberAnswer(settings, key, answerToRemember >= 0 ? answerToRemember : result);
        }
    }
    WriteLogLine("ShowMsgDialog - end");
    return result;
}

void ShowMsgListDialog(TQoMemorySession* session, const std::string& caption, const std::string& title, int icon,
                       const std::vector<std::string>& columns, const std::vector<std::string>& rows,
                       ISessionForm* owner, int width, int height) {
    const TSessionOrTemporary current(session);
    IUiPort* port = GetUiPort();
    if (!port) {
        LogNoUiPort("ShowMsgListDialog");
        return;
    }
    port->ShowMsgListDialog({&*current, owner, caption, title, icon, columns, rows, width, height});
}

bool ShowListLockUp(ISessionForm* owner, TQoMemorySession* session, const std::string& caption,
                    const std::string& prompt, const std::vector<std::string>& values, std::string& value) {
    const TSessionOrTemporary current(session);
    IUiPort* port = GetUiPort();
    if (!port) {
        LogNoUiPort("ShowListLockUp");
        return false;
    }
    // The port gets value twice: in the request as the starting text, and as the out-parameter
    // that receives the choice.
    return port->ShowListLockUp({&*current, owner, caption, prompt, values, value}, value);
}

} // namespace qo
