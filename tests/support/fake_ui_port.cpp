/*
 * Implements the program's UI port for tests without showing anything; it installs itself for its
 * lifetime and restores the previous port afterwards. Each dialog call records its request in a
 * public list, then takes the next answer a test queued with the matching Answer method, first in
 * first out. Most dialogs cancel when their queue is empty. The archive form is driven directly: a
 * recording view logs what the form asks to show, and a queued script acts on the form while it is
 * open. The progress window is reduced to a few public fields.
 */
#include "support/fake_ui_port.h"

#include "common/secure_wipe.h"

namespace qo::test {

namespace {

// The next scripted answer; a script that has run out cancels.
template <typename T> std::optional<T> NextAnswer(std::deque<std::optional<T>>& answers) {
    // An empty queue and a queued nullopt look the same to callers: both cancel.
    if (answers.empty()) {
        return std::nullopt;
    }
    std::optional<T> answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

// A secret dialog: the scripted text replaces the secret (wiped first); nullopt cancels.
bool AnswerSecret(std::deque<std::optional<std::string>>& answers, std::string& secret) {
    std::optional<std::string> answer = NextAnswer(answers);
    if (answer) {
        WipeString(secret);
        secret = std::move(*answer);
    }
    return answer.has_value();
}

// The archive window as the fake shows it: every request of the state is written down.
class TRecordingArchiveView : public IArchiveFormView {
public:
    // The view holds a reference to the port's event list, so it must not outlive the port;
    // ShowArchiveForm keeps it on the stack for a single showing.
    explicit TRecordingArchiveView(std::vector<std::string>& events) : events_(events) {}

    void ShowLogin() override { events_.push_back("login"); }
    void ShowPage() override { events_.push_back("page"); }
    void ShowDocument() override { events_.push_back("document"); }
    void ShowPersons(TArchivePersons list) override {
        events_.push_back(list == TArchivePersons::Subjects ? "subjects" : "operators");
    }
    void SetBusy(bool busy) override { events_.push_back(busy ? "busy" : "idle"); }
    void CloseForm(int modalResult) override {
        events_.push_back("close " + std::to_string(modalResult));
        // Only the first close sets the result, while later closes are still logged.
        if (!closedWith_) {
            closedWith_ = modalResult;
        }
    }
    ISessionForm* OwnerForm() override { return nullptr; }

    // A form that never closed reports a cancel.
    int ModalResult() const { return closedWith_.value_or(mrCancel); }

private:
    std::vector<std::string>& events_;
    std::optional<int> closedWith_;
};

} // namespace

FakeUiPort::FakeUiPort() : previous_(SetUiPort(this)) {}

FakeUiPort::~FakeUiPort() {
    SetUiPort(previous_);
}

void FakeUiPort::AnswerMsgDialog(int modalResult, bool tickNotShowAgain) {
    msgDialogAnswers_.push_back({modalResult, tickNotShowAgain});
}

void FakeUiPort::AnswerListLockUp(std::optional<std::string> value) {
    listLockUpAnswers_.push_back(std::move(value));
}

void FakeUiPort::AnswerAccessData(std::optional<std::pair<std::string, std::string>> userAndPassword) {
    accessDataAnswers_.push_back(std::move(userAndPassword));
}

void FakeUiPort::AnswerSelectCardReader(std::optional<SelectCardReaderAnswer> answer) {
    cardReaderAnswers_.push_back(std::move(answer));
}

MsgDialogAnswer FakeUiPort::ShowMsgDialog(const MsgDialogRequest& request) {
    MsgDialogs.push_back(request);
    // The hook runs while the dialog would be open: after the request is recorded and before any
    // answer is taken.
    if (WhileMsgDialogOpen) {
        WhileMsgDialogOpen(request);
    }
    // With nothing queued, the public default answer is returned, unlike the other dialogs, which
    // cancel.
    if (msgDialogAnswers_.empty()) {
        return DefaultMsgDialogAnswer;
    }
    const MsgDialogAnswer answer = msgDialogAnswers_.front();
    msgDialogAnswers_.pop_front();
    return answer;
}

void FakeUiPort::ShowMsgListDialog(const MsgListDialogRequest& request) {
    MsgListDialogs.push_back(request);
}

bool FakeUiPort::ShowListLockUp(const ListLockUpRequest& request, std::string& value) {
    ListLockUps.push_back(request);
    if (listLockUpAnswers_.empty()) {
        return false;
    }
    std::optional<std::string> answer = std::move(listLockUpAnswers_.front());
    listLockUpAnswers_.pop_front();
    if (!answer) {
        return false;
    }
    value = std::move(*answer);
    return true;
}

bool FakeUiPort::EditAccessData(const AccessDataRequest& request, std::string& user, std::string& password) {
    AccessDataRequests.push_back(request);
    // The values the dialog would show on opening are kept before the answer overwrites user and
    // password.
    AccessDataShown.emplace_back(user, password);
    if (accessDataAnswers_.empty()) {
        return false;
    }
    std::optional<std::pair<std::string, std::string>> answer = std::move(accessDataAnswers_.front());
    accessDataAnswers_.pop_front();
    if (!answer) {
        return false;
    }
    user = std::move(answer->first);
    password = std::move(answer->second);
    return true;
}

SelectCardReaderAnswer FakeUiPort::SelectCardReader(const SelectCardReaderRequest& request) {
    CardReaderRequests.push_back(request);
    // An empty queue and a queued nullopt both yield a default-constructed answer.
    return NextAnswer(cardReaderAnswers_).value_or(SelectCardReaderAnswer{});
}

void FakeUiPort::AnswerCertificateChoice(std::optional<int> index) {
    certificateChoiceAnswers_.push_back(index);
}

void FakeUiPort::AnswerPinDialog(std::optional<std::string> pin) {
    pinAnswers_.push_back(std::move(pin));
}

void FakeUiPort::AnswerCertPasswordDialog(std::optional<std::string> password) {
    certPasswordAnswers_.push_back(std::move(password));
}

void FakeUiPort::AnswerMangePinDialog(std::optional<std::pair<std::string, std::string>> oldOrPukAndNewPin) {
    mangePinAnswers_.push_back(std::move(oldOrPukAndNewPin));
}

void FakeUiPort::AnswerBrowseForFolder(std::optional<std::string> folder) {
    folderAnswers_.push_back(std::move(folder));
}

bool FakeUiPort::ShowCertificateChoice(const CertificateChoiceRequest& request, int& index) {
    CertificateChoices.push_back(request);
    const std::optional<int> answer = NextAnswer(certificateChoiceAnswers_);
    // On cancel the index is left untouched.
    if (answer) {
        index = *answer;
    }
    return answer.has_value();
}

bool FakeUiPort::ShowPinDialog(const PinDialogRequest& request, std::string& pin) {
    PinDialogs.push_back(request);
    return AnswerSecret(pinAnswers_, pin);
}

bool FakeUiPort::ShowCertPasswordDialog(const CertPasswordDialogRequest& request, std::string& password) {
    CertPasswordDialogs.push_back(request);
    return AnswerSecret(certPasswordAnswers_, password);
}

bool FakeUiPort::ShowMangePinDialog(const MangePinDialogRequest& request, std::string& oldOrPuk, std::string& newPin) {
    MangePinDialogs.push_back(request);
    std::optional<std::pair<std::string, std::string>> answer = NextAnswer(mangePinAnswers_);
    // Both strings are replaced together or neither is.
    if (answer) {
        WipeString(oldOrPuk);
        WipeString(newPin);
        oldOrPuk = std::move(answer->first);
        newPin = std::move(answer->second);
    }
    return answer.has_value();
}

bool FakeUiPort::BrowseForFolder(const BrowseForFolderRequest& request, std::string& folder) {
    FolderRequests.push_back(request);
    FolderDialogShowing showing;
    // The request's callback decides whether the dialog appears; without one, the default
    // FolderDialogShowing applies. Each decision is recorded, and a dialog that is not shown
    // returns false without consuming a queued answer.
    if (request.ShouldShow) {
        request.ShouldShow(showing);
    }
    FolderShowings.push_back(showing);
    if (!showing.Show) {
        return false;
    }
    std::optional<std::string> answer = NextAnswer(folderAnswers_);
    if (answer) {
        folder = std::move(*answer);
    }
    return answer.has_value();
}

void FakeUiPort::AnswerOpenDialog(std::optional<std::string> fileName) {
    openDialogAnswers_.push_back(std::move(fileName));
}

bool FakeUiPort::ShowOpenDialog(const OpenDialogRequest& request, std::string& fileName) {
    OpenDialogs.push_back(request);
    std::optional<std::string> answer = NextAnswer(openDialogAnswers_);
    if (answer) {
        fileName = std::move(*answer);
    }
    return answer.has_value();
}

void FakeUiPort::AnswerRemoteCredentials(std::optional<FakeCredentialsAnswer> answer) {
    remoteCredentialsAnswers_.push_back(std::move(answer));
}

void FakeUiPort::AnswerRegistrationUser(std::optional<std::string> name) {
    registrationUserAnswers_.push_back(std::move(name));
}

void FakeUiPort::AnswerOrvantaSignCredentials(std::optional<FakeCredentialsAnswer> answer) {
    orvantaSignAnswers_.push_back(std::move(answer));
}

namespace {

// The texts typed replace the credentials (wiped first).
void TakeCredentials(FakeCredentialsAnswer& answer, std::string& user, std::string& password, std::string& otp) {
    WipeString(user);
    WipeString(password);
    WipeString(otp);
    user = std::move(answer.User);
    password = std::move(answer.Password);
    otp = std::move(answer.Otp);
}

} // namespace

bool FakeUiPort::ShowRemoteCredentials(const RemoteCredentialsRequest& request, std::string& user,
                                       std::string& password, std::string& otp) {
    RemoteCredentialsRequests.push_back(request);
    std::optional<FakeCredentialsAnswer> answer = NextAnswer(remoteCredentialsAnswers_);
    if (answer) {
        TakeCredentials(*answer, user, password, otp);
    }
    return answer.has_value();
}

bool FakeUiPort::AskRegistrationUser(const RegistrationUserRequest& request, std::string& name) {
    RegistrationUserRequests.push_back(request);
    // The name as it stood before the dialog is kept, as the dialog would show it.
    RegistrationUsersShown.push_back(name);
    std::optional<std::string> answer = NextAnswer(registrationUserAnswers_);
    if (answer) {
        name = std::move(*answer);
    }
    return answer.has_value();
}

bool FakeUiPort::ShowOrvantaSignCredentials(const OrvantaSignCredentialsRequest& request, std::string& user,
                                            std::string& password, std::string& otp, int& otpType) {
    OrvantaSignRequests.push_back(request);
    // The form's show callback receives an edit state built from the request's user, password and
    // visibility flags, and its result is recorded.
    const CredentialsEditState edits(request.User, request.Password, "", request.PasswordShown, request.OtpShown);
    if (request.FormShow) {
        OrvantaSignShowings.push_back(request.FormShow(edits));
    }
    // The OTP type callback fires once with the request's type, and only when the OTP field is
    // shown.
    if (request.OtpShown && request.OtpTypeChange) {
        request.OtpTypeChange(request.OtpType);
    }
    if (WhileOrvantaSignOpen) {
        WhileOrvantaSignOpen(request);
    }
    std::optional<FakeCredentialsAnswer> answer = NextAnswer(orvantaSignAnswers_);
    if (answer) {
        // The answered OTP type is set along with the typed texts.
        otpType = answer->OtpType;
        TakeCredentials(*answer, user, password, otp);
    }
    return answer.has_value();
}

void FakeUiPort::AnswerArchiveForm(std::function<void(IArchiveForm& form)> script) {
    archiveFormScripts_.push_back(std::move(script));
}

void FakeUiPort::AnswerPersonDialog(std::optional<std::pair<std::string, std::string>> taxCodeAndName) {
    personAnswers_.push_back(std::move(taxCodeAndName));
}

int FakeUiPort::ShowArchiveForm(const ArchiveFormRequest& request) {
    ArchiveFormRequests.push_back(request);
    TRecordingArchiveView view(ArchiveFormEvents);
    // The request's Form is dereferenced without a check, so it must not be null.
    IArchiveForm& form = *request.Form;
    std::function<void(IArchiveForm&)> script;
    if (!archiveFormScripts_.empty()) {
        script = std::move(archiveFormScripts_.front());
        archiveFormScripts_.pop_front();
    }
    form.SetView(&view);
    // The form is created and shown as a real window would be, and only then does the script act
    // on it. An exception from any step propagates after the view is cleared, so the form never
    // keeps a pointer to the local view.
    try {
        form.FormCreate();
        form.FormShow();
        if (script) {
            script(form);
        }
    } catch (...) {
        form.SetView(nullptr);
        throw;
    }
    form.SetView(nullptr);
    // The result is the first modal result the form closed with, or cancel.
    return view.ModalResult();
}

bool FakeUiPort::ShowPersonDialog(const PersonDialogRequest& request, std::string& taxCode, std::string& name) {
    PersonDialogs.push_back(request);
    PersonDialogsShown.emplace_back(taxCode, name);
    std::optional<std::pair<std::string, std::string>> answer = NextAnswer(personAnswers_);
    if (answer) {
        taxCode = std::move(answer->first);
        name = std::move(answer->second);
    }
    return answer.has_value();
}

void FakeUiPort::AnswerTimestampDialog(TimestampDialogAnswer answer) {
    timestampAnswers_.push_back(std::move(answer));
}

TimestampDialogAnswer FakeUiPort::ShowTimestampDialog(const TimestampDialogRequest& request) {
    TimestampDialogs.push_back(request);
    // An empty queue answers a default TimestampDialogAnswer.
    if (timestampAnswers_.empty()) {
        return {};
    }
    TimestampDialogAnswer answer = std::move(timestampAnswers_.front());
    timestampAnswers_.pop_front();
    return answer;
}

void FakeUiPort::ShowProgressWindow(TQoMemorySession& session, const std::string& text, bool centre) {
    // Only the first showing after a hide records the session. Later showings keep it and update
    // just the text and visibility, while each centred call adds one to ProgressCentred.
    if (!ProgressExists) {
        ProgressExists = true;
        ProgressSession = &session;
    }
    if (centre) {
        ++ProgressCentred;
    }
    ProgressText = text;
    ProgressVisible = true;
}

// Closing only hides the window; the session and text stay until HideProgressWindow.
void FakeUiPort::CloseProgressWindow() {
    ProgressVisible = false;
}

// This resets every progress field, so the next ShowProgressWindow records its session afresh.
void FakeUiPort::HideProgressWindow() {
    ProgressExists = false;
    ProgressVisible = false;
    ProgressSession = nullptr;
    ProgressText.clear();
}

} // namespace qo::test
