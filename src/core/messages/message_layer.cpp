/*
 * Routes every warning, error, question and information message of the foundation. Warnings and
 * errors are recorded in the session's data module, and each message is logged in the parameters
 * log. The session's parameters then decide whether a box is shown through ShowMsgDialog or a
 * silent answer is returned. Texts are made from codes through a MessageTextContext built from the
 * session, whose tablet name comes from a provider kept in a function-local static. Each routine
 * wraps its session pointer in TSessionOrTemporary and passes that session on, so nested calls
 * share one session.
 */
#include "core/messages/message_layer.h"

#include "common/start_up_values.h"
#include "core/messages/message_dialogs.h"
#include "core/messages/ui_port.h"
#include "core/session/lang_manager.h"
#include "core/session/params.h"
#include "core/session/session.h"
#include "core/texts/timestamp_credit_text.h"

#include <filesystem>

namespace qo {

namespace {

constexpr int kDeviceTextInformation = 13;
constexpr int kDeviceTextAttention = 14;

// The provider stays empty until SetSessionTabletNameProvider is called. While it is empty, the
// context keeps its default tablet name.
SessionTabletNameProvider& TabletNameProviderSlot() {
    static SessionTabletNameProvider provider;
    return provider;
}

// The language is derived by GetDeviceTextLanguage from the session's parameter
// ExternalDeviceUILanguage.
int DeviceTextLanguageOf(TQoMemorySession& session) {
    return GetDeviceTextLanguage(&session, session.ParamsEx().Value("ExternalDeviceUILanguage"));
}

// Counts and records a warning or an error in the data module, as every one is, shown or not.
void RecordMessage(TQoMemorySession& session, int code, const std::string& text) {
    IDataModule& dataModule = session.GetDM();
    // ShowWarning and ShowErrorEx call this before logging and before the silence check, so the
    // last error holds this code even when no box follows.
    dataModule.CountMessage();
    dataModule.SetLastError(code, text);
}

// Warnings and errors of a silent session show only when the host asks for them or the caller forces them.
bool ShowsErrorBox(TQoMemorySession& session, bool force) {
    const TParamsEx& params = session.ParamsEx();
    // Silent means a log file name is set. For example, with LogFileName set, ShowErrorMessage not
    // "1" and force false, no box shows and ShowErrorEx answers silentAnswer.
    return !params.HasLogFileName() || params.GetShowErrorMessage() || force;
}

} // namespace

std::string GetMessageTitle() {
    return ProductTitle();
}

std::string GetWarningCaption(TQoMemorySession* session) {
    const TSessionOrTemporary current(session);
    return AddDocumentNameToCaption(&*current,
                                    GetDeviceTextShort(kDeviceTextAttention, DeviceTextLanguageOf(*current)));
}

std::string AddDocumentNameToCaption(TQoMemorySession* session, const std::string& caption) {
    const TSessionOrTemporary current(session);
    const std::string& document = current->GetDM().DocumentName();
    if (document.empty()) {
        return caption;
    }
    // Only the file-name part of the document path is added. For example, a document at dir/c.pdf
    // turns "Attenzione" into "Attenzione (c.pdf)".
    return caption + " (" + std::filesystem::path(document).filename().string() + ")";
}

MessageTextContext MessageTextContextOf(TQoMemorySession& session) {
    MessageTextContext context;
    context.Language = session.GetDM().Lang().Language();
    context.DeviceTextLanguage = DeviceTextLanguageOf(session);
    if (const SessionTabletNameProvider& provider = TabletNameProviderSlot()) {
        context.TabletName = provider(session);
    }
    return context;
}

std::string GetMessageText(TQoMemorySession* session, int code, std::string_view detail) {
    const TSessionOrTemporary current(session);
    return GetMessageText(MessageTextContextOf(*current), code, detail);
}

std::string GetDeviceMessageText(TQoMemorySession* session, int code) {
    const TSessionOrTemporary current(session);
    return GetDeviceMessageText(MessageTextContextOf(*current), code);
}

std::string GetMessageTextByCode(TQoMemorySession* session, int code, std::string_view detail) {
    const TSessionOrTemporary current(session);
    return GetMessageTextByCode(MessageTextContextOf(*current), code, detail);
}

void SetSessionTabletNameProvider(SessionTabletNameProvider provider) {
    TabletNameProviderSlot() = std::move(provider);
}

void ShowWarning(TQoMemorySession* session, const std::string& text, int code, bool force) {
    const TSessionOrTemporary current(session);
    RecordMessage(*current, code, text);
    current->ParamsEx().LogWarning(text);
    if (!ShowsErrorBox(*current, force)) {
        return;
    }
    ShowMsgDialog(&*current, GetMessageTitle(), GetWarningCaption(&*current), text, kButtonsOk, kIconWarning);
}

void ShowWarningByCode(TQoMemorySession* session, int code, bool force) {
    const TSessionOrTemporary current(session);
    // The same code both selects the text and is recorded with it, so the data module's last error
    // pairs the code with its text.
    ShowWarning(&*current, GetDeviceMessageText(&*current, code), code, force);
}

int ShowErrorEx(TQoMemorySession* session, const std::string& text, int code, int silentAnswer, int buttons, bool force,
                ISessionForm* owner) {
    const TSessionOrTemporary current(session);
    RecordMessage(*current, code, text);
    current->ParamsEx().LogError(text);
    if (!ShowsErrorBox(*current, force)) {
        // The message is already recorded and logged at this point; only the box is skipped.
        return silentAnswer;
    }
    return ShowMsgDialog(&*current, GetMessageTitle(), GetWarningCaption(&*current), text, buttons, kIconError, owner);
}

void ShowError(TQoMemorySession* session, const std::string& text, int code, bool force, ISessionForm* owner) {
    // mrNo would be the answer of an unshown error box, but ShowError drops the result anyway.
    ShowErrorEx(session, text, code, mrNo, kButtonsOk, force, owner);
}

void ShowErrorByCode(TQoMemorySession* session, int code, const std::string& detail, bool force, ISessionForm* owner) {
    const TSessionOrTemporary current(session);
    ShowError(&*current, GetMessageText(&*current, code, detail), code, force, owner);
}

int ShowQuestion(TQoMemorySession* session, const std::string& text, int defaultAnswer, int buttons, bool force,
                 bool offerNotShowAgain, int answerToRemember) {
    const TSessionOrTemporary current(session);
    const TParamsEx& params = current->ParamsEx();
    // Questions are neither recorded nor logged. Their silence depends on ShowQuestionMessage
    // rather than ShowErrorMessage.
    if (params.HasLogFileName() && !params.GetShowQuestionMessage() && !force) {
        return defaultAnswer;
    }
    return ShowMsgDialog(&*current, GetMessageTitle(), GetWarningCaption(&*current), text, buttons, kIconQuestion,
                         nullptr, offerNotShowAgain, answerToRemember);
}

void ShowInformation(TQoMemorySession* session, const std::string& text, bool force, bool withDocumentName,
                     bool offerNotShowAgain, ISessionForm* owner, bool autoClose) {
    const TSessionOrTemporary current(session);
    current->ParamsEx().LogInfo(text);
    // Information has no parameter of its own, so in a silent session only force shows it.
    if (current->ParamsEx().HasLogFileName() && !force) {
        return;
    }
    std::string header = GetDeviceTextShort(kDeviceTextInformation, DeviceTextLanguageOf(*current));
    if (withDocumentName) {
        header = AddDocumentNameToCaption(&*current, header);
    }
    // With -1 as answerToRemember, a ticked box remembers the pressed button itself.
    ShowMsgDialog(&*current, GetMessageTitle(), header, text, kButtonsOk, kIconInformation, owner, offerNotShowAgain,
                  -1, autoClose);
}

void ShowTimestampInfo(TQoMemorySession* session, const TTimestampEnquiry& credit, bool force) {
    const TSessionOrTemporary current(session);
    const Translator& lang = current->GetDM().Lang();
    // The log gets the whole credit as one text, while the box shows it as rows.
    current->ParamsEx().LogInfo(TimestampCreditText(credit, lang));
    if (current->ParamsEx().HasLogFileName() && !force) {
        return;
    }
    const auto text = [&lang](std::string_view key) {
        return std::string(lang.Text(key));
    };
    // Each row is caption|value, using the cell separator that ShowMsgListDialog expects.
    const auto row = [&text](std::string_view key, const std::string& value) {
        return text(key) + "|" + value;
    };
    // A Remaining of -1 is shown as the text IDS_110 instead of the number.
    const std::vector<std::string> rows{
        row("IDS_103", credit.Name),
        row("IDS_105", std::to_string(credit.Purchased)),
        row("IDS_106", std::to_string(credit.Used)),
        row("IDS_108", credit.Remaining == -1 ? text("IDS_110") : std::to_string(credit.Remaining)),
        row("IDS_111", FormatCreditTime(credit.LastUse)),
        row("IDS_112", FormatCreditTime(credit.LastPurchase)),
    };
    ShowMsgListDialog(&*current, GetMessageTitle(), text("IDS_114"), kIconInformation,
                      {text("IDS_95"), text("IDS_102")}, rows);
}

void ShowPKCS11Error(TQoMemorySession* session, std::string_view message, unsigned long returnValue, bool pukFlag) {
    const TSessionOrTemporary current(session);
    const int code = Pkcs11ErrorMessageCode(returnValue, pukFlag);
    // Conditions with their own device code are shown by that code. Only kReadyTextCode leads to a
    // text built from the message and the return value.
    if (code != kReadyTextCode) {
        ShowWarningByCode(&*current, code);
        return;
    }
    ShowWarning(&*current, Pkcs11ErrorText(MessageTextContextOf(*current), message, returnValue, pukFlag),
                kReadyTextCode);
}

} // namespace qo
