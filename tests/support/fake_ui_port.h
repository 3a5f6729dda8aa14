#pragma once

#include "core/messages/archive_form.h"
#include "core/messages/ui_port.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qo::test {

// What a user types into a credentials dialog; OtpType only counts for the remote signing service's one.
struct FakeCredentialsAnswer {
    std::string User;
    std::string Password;
    std::string Otp;
    int OtpType = -1;
};

// A scripted user interface for headless tests. It installs itself for its lifetime (restoring the port it
// found), records every request, and answers from the scripts in order; when a script runs out it answers with
// the default. The progress window is a state: whether it exists and shows, and its text.

class FakeUiPort : public IUiPort {
public:
    FakeUiPort();
    ~FakeUiPort() override;
    FakeUiPort(const FakeUiPort&) = delete;
    FakeUiPort& operator=(const FakeUiPort&) = delete;

    // Scripts.
    void AnswerMsgDialog(int modalResult, bool tickNotShowAgain = false);
    // nullopt: the user cancels the look-up.
    void AnswerListLockUp(std::optional<std::string> value);
    // nullopt: the user cancels the access-data dialog.
    void AnswerAccessData(std::optional<std::pair<std::string, std::string>> userAndPassword);
    // nullopt: the user cancels the reader dialog.
    void AnswerSelectCardReader(std::optional<SelectCardReaderAnswer> answer);
    // The certificate choice, PIN, key-store password and PIN-change dialogs; nullopt: the user cancels.
    void AnswerCertificateChoice(std::optional<int> index);
    void AnswerPinDialog(std::optional<std::string> pin);
    void AnswerCertPasswordDialog(std::optional<std::string> password);
    void AnswerMangePinDialog(std::optional<std::pair<std::string, std::string>> oldOrPukAndNewPin);
    // The folder dialog; nullopt: the user cancels.
    void AnswerBrowseForFolder(std::optional<std::string> folder);
    // The open-file dialog; nullopt: the user cancels.
    void AnswerOpenDialog(std::optional<std::string> fileName);
    // The time-stamp dialog; without a script the user cancels.
    void AnswerTimestampDialog(TimestampDialogAnswer answer);
    // The archive window: the script acts as the user on the form, after the window's creation and show
    // handlers ran; the window answers the modal result that the form closed it with, or mrCancel when the
    // script ends without ("Annulla"). No script: the user cancels at once.
    void AnswerArchiveForm(std::function<void(IArchiveForm& form)> script);
    // The person dialog; nullopt: the user cancels.
    void AnswerPersonDialog(std::optional<std::pair<std::string, std::string>> taxCodeAndName);
    // The credentials dialogs; nullopt: the user cancels. The remote signing service's dialog runs its show
    // handler first (and, with the OTP panel, the OTP device's change), then WhileOrvantaSignOpen (the user at the
    // dialog, through the request's handlers).
    void AnswerRemoteCredentials(std::optional<FakeCredentialsAnswer> answer);
    void AnswerRegistrationUser(std::optional<std::string> name);
    void AnswerOrvantaSignCredentials(std::optional<FakeCredentialsAnswer> answer);
    std::function<void(const OrvantaSignCredentialsRequest&)> WhileOrvantaSignOpen;
    MsgDialogAnswer DefaultMsgDialogAnswer{mrOk, false};
    // Runs while a message box is "open", before it answers.
    std::function<void(const MsgDialogRequest&)> WhileMsgDialogOpen;

    // What the port was asked.
    std::vector<MsgDialogRequest> MsgDialogs;
    std::vector<MsgListDialogRequest> MsgListDialogs;
    std::vector<ListLockUpRequest> ListLockUps;
    // The access-data requests with the user and password that each dialog was filled with.
    std::vector<AccessDataRequest> AccessDataRequests;
    std::vector<std::pair<std::string, std::string>> AccessDataShown;
    std::vector<SelectCardReaderRequest> CardReaderRequests;
    std::vector<CertificateChoiceRequest> CertificateChoices;
    std::vector<PinDialogRequest> PinDialogs;
    std::vector<CertPasswordDialogRequest> CertPasswordDialogs;
    std::vector<MangePinDialogRequest> MangePinDialogs;
    std::vector<BrowseForFolderRequest> FolderRequests;
    // What the showing handler of each folder request decided (the defaults when it has none).
    std::vector<FolderDialogShowing> FolderShowings;
    std::vector<OpenDialogRequest> OpenDialogs;
    std::vector<TimestampDialogRequest> TimestampDialogs;

    std::vector<RemoteCredentialsRequest> RemoteCredentialsRequests;
    // The registration account requests with the name each dialog was filled with.
    std::vector<RegistrationUserRequest> RegistrationUserRequests;
    std::vector<std::string> RegistrationUsersShown;
    std::vector<OrvantaSignCredentialsRequest> OrvantaSignRequests;
    // What the show handler of each remote signing dialog decided.
    std::vector<OrvantaSignShowing> OrvantaSignShowings;

    std::vector<ArchiveFormRequest> ArchiveFormRequests;
    // What the archive window was asked to show, in order: "busy", "idle", "page", "login", "document",
    // "subjects", "operators", "close <modal result>".
    std::vector<std::string> ArchiveFormEvents;
    // The person requests with the fiscal code and name that each dialog was filled with.
    std::vector<PersonDialogRequest> PersonDialogs;
    std::vector<std::pair<std::string, std::string>> PersonDialogsShown;

    // The progress window.
    bool ProgressExists = false;
    bool ProgressVisible = false;
    std::string ProgressText;
    int ProgressCentred = 0;                     // how many shows asked to centre it
    TQoMemorySession* ProgressSession = nullptr; // the session it was created with

    MsgDialogAnswer ShowMsgDialog(const MsgDialogRequest& request) override;
    void ShowMsgListDialog(const MsgListDialogRequest& request) override;
    bool ShowListLockUp(const ListLockUpRequest& request, std::string& value) override;
    bool EditAccessData(const AccessDataRequest& request, std::string& user, std::string& password) override;
    SelectCardReaderAnswer SelectCardReader(const SelectCardReaderRequest& request) override;
    bool ShowCertificateChoice(const CertificateChoiceRequest& request, int& index) override;
    bool ShowPinDialog(const PinDialogRequest& request, std::string& pin) override;
    bool ShowCertPasswordDialog(const CertPasswordDialogRequest& request, std::string& password) override;
    bool ShowMangePinDialog(const MangePinDialogRequest& request, std::string& oldOrPuk, std::string& newPin) override;
    bool BrowseForFolder(const BrowseForFolderRequest& request, std::string& folder) override;
    bool ShowOpenDialog(const OpenDialogRequest& request, std::string& fileName) override;
    TimestampDialogAnswer ShowTimestampDialog(const TimestampDialogRequest& request) override;
    bool ShowRemoteCredentials(const RemoteCredentialsRequest& request, std::string& user, std::string& password,
                               std::string& otp) override;
    bool AskRegistrationUser(const RegistrationUserRequest& request, std::string& name) override;
    bool ShowOrvantaSignCredentials(const OrvantaSignCredentialsRequest& request, std::string& user,
                                    std::string& password, std::string& otp, int& otpType) override;
    int ShowArchiveForm(const ArchiveFormRequest& request) override;
    bool ShowPersonDialog(const PersonDialogRequest& request, std::string& taxCode, std::string& name) override;
    void ShowProgressWindow(TQoMemorySession& session, const std::string& text, bool centre) override;
    void CloseProgressWindow() override;
    void HideProgressWindow() override;
    bool IsProgressWindowVisible() const override { return ProgressVisible; }

private:
    IUiPort* previous_;
    std::deque<MsgDialogAnswer> msgDialogAnswers_;
    std::deque<std::optional<std::string>> listLockUpAnswers_;
    std::deque<std::optional<std::pair<std::string, std::string>>> accessDataAnswers_;
    std::deque<std::optional<SelectCardReaderAnswer>> cardReaderAnswers_;
    std::deque<std::optional<int>> certificateChoiceAnswers_;
    std::deque<std::optional<std::string>> pinAnswers_;
    std::deque<std::optional<std::string>> certPasswordAnswers_;
    std::deque<std::optional<std::pair<std::string, std::string>>> mangePinAnswers_;
    std::deque<std::optional<std::string>> folderAnswers_;
    std::deque<std::optional<std::string>> openDialogAnswers_;
    std::deque<TimestampDialogAnswer> timestampAnswers_;
    std::deque<std::optional<FakeCredentialsAnswer>> remoteCredentialsAnswers_;
    std::deque<std::optional<std::string>> registrationUserAnswers_;
    std::deque<std::optional<FakeCredentialsAnswer>> orvantaSignAnswers_;
    std::deque<std::function<void(IArchiveForm&)>> archiveFormScripts_;
    std::deque<std::optional<std::pair<std::string, std::string>>> personAnswers_;
};

} // namespace qo::test
