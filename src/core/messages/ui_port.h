#pragma once

#include "core/messages/credentials_dialog_rules.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qo {

class IArchiveForm;
class ISessionForm;
class TQoMemorySession;

// The windows that the core asks for, at the level of the message box, the list box, the look-up box and the
// progress window. The decisions around them (silent mode, texts, remembered answers, logging) stay in the
// core; a port only shows what it is given and reports what the user did. main() installs the Qt port, tests
// a scripted fake; with no port installed every request answers as cancelled and writes a program-log line.
//
// A further dialog is one more request type and one more method here.

// Modal results, as every window of the program reports them.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

// Button sets of the message box. Any other value shows Yes and No.
inline constexpr int kButtonsOk = 0;
inline constexpr int kButtonsOkCancel = 1;
inline constexpr int kButtonsYesNoCancel = 3;
inline constexpr int kButtonsYesNo = 4;

// Icon kinds of the message and list boxes. Any other value shows no icon.
inline constexpr int kIconError = 16;
inline constexpr int kIconQuestion = 32;
inline constexpr int kIconWarning = 48;
inline constexpr int kIconInformation = 64;
inline constexpr int kIconExtra1 = 1001;
inline constexpr int kIconExtra2 = 1002;

// The "Non mostrare più" box of a message box.
enum class NotShowAgainBox {
    Hidden,
    Disabled, // shown, but the settings store cannot be written
    Enabled,
};

struct MsgDialogRequest {
    TQoMemorySession* Session = nullptr;
    ISessionForm* Owner = nullptr; // borrowed for the call; nullptr for none
    std::string Caption;           // the window caption
    std::string Title;             // the white header line
    std::string Text;
    int Buttons = kButtonsOk;
    int Icon = 0;
    NotShowAgainBox NotShowAgain = NotShowAgainBox::Hidden;
    // No buttons: the box closes by itself with mrOk after about two seconds.
    bool AutoClose = false;
};

struct MsgDialogAnswer {
    int ModalResult = mrCancel;
    bool NotShowAgainTicked = false;
};

struct MsgListDialogRequest {
    TQoMemorySession* Session = nullptr;
    ISessionForm* Owner = nullptr;
    std::string Caption;
    std::string Title;
    int Icon = 0;
    // "caption=width" or "caption"; the last column takes the rest of the list's width.
    std::vector<std::string> Columns;
    // One row each, cells separated by "|".
    std::vector<std::string> Rows;
    int Width = 0; // a width and a height above 0 replace the designed size
    int Height = 0;
};

struct ListLockUpRequest {
    TQoMemorySession* Session = nullptr;
    ISessionForm* Owner = nullptr;
    std::string Caption;
    std::string Prompt;
    std::vector<std::string> Values;
    // The row to start on: the first value that begins with it, letter case ignored; the first row when empty.
    std::string Value;
};

// The access-data dialog of the registration service.
struct AccessDataRequest {
    TQoMemorySession* Session = nullptr;
    ISessionForm* Owner = nullptr;
};

// The reader dialog: the candidate devices, each with the image of its kind, and the remember box.
struct CardReaderItem {
    std::string Name;
    int ImageIndex = 0;
};

struct SelectCardReaderRequest {
    TQoMemorySession* Session = nullptr;
    ISessionForm* Owner = nullptr;
    std::string Caption; // the caption and prompt as the core chose them for these candidates
    std::string Prompt;
    std::vector<CardReaderItem> Items;
    int ItemIndex = 0; // the item selected when the dialog opens
    bool RememberVisible = true;
    bool RememberTicked = false;
};

struct SelectCardReaderAnswer {
    int ModalResult = mrCancel;
    int ItemIndex = -1; // the item chosen; -1 for none
    bool RememberTicked = false;
};

// The certificate choice: one item per certificate, "common name / organisation".
struct CertificateChoiceRequest {
    TQoMemorySession* Session = nullptr;
    ISessionForm* Owner = nullptr;
    std::vector<std::string> Items;
};

// The PIN question of a device login.
struct PinDialogRequest {
    TQoMemorySession* Session = nullptr;
    ISessionForm* Owner = nullptr;
    std::string ReaderName; // the remembered reader, shown in the caption; empty for none
    bool Retry = false;     // the last PIN was wrong: the dialog warns of the PIN lock
};

// The password question of a key-store file.
struct CertPasswordDialogRequest {
    TQoMemorySession* Session = nullptr;
    ISessionForm* Owner = nullptr;
};

// The PIN-change dialog: kind 0 unblocks with the PUK, kind 1 changes the PIN.
struct MangePinDialogRequest {
    TQoMemorySession* Session = nullptr;
    ISessionForm* Owner = nullptr;
    int Kind = 1;
};

// How the folder dialog shows, as its showing handler decides just before it shows.
struct FolderDialogShowing {
    bool Show = true;
    // Put the dialog on top once, a little after it shows (see StayOnTopLater of the Qt port); topmost
    // keeps it above the other windows.
    bool StayOnTop = false;
    bool Topmost = false;
};

// The folder dialog: the user picks a folder.
struct BrowseForFolderRequest {
    TQoMemorySession* Session = nullptr;
    ISessionForm* Owner = nullptr;
    std::string StatusText; // the line above the folders
    std::string Folder;     // the folder it opens on; empty: the port's choice
    // The showing handler; none shows the dialog as it is.
    std::function<void(FolderDialogShowing& showing)> ShouldShow;
};

// The open-file dialog, kept on top while it shows.
struct OpenDialogRequest {
    TQoMemorySession* Session = nullptr;
    ISessionForm* Owner = nullptr;
    // One filter entry: its description, "|" and its patterns separated by ";" ("File certificato|*.pfx;*.pem").
    // A pattern matches file names in either letter case.
    std::string Filter;
};

// The time-stamp dialog: the service address, user and password of one time-stamp. The window adds the
// document's name to its caption itself.
struct TimestampDialogRequest {
    TQoMemorySession* Session = nullptr;
    ISessionForm* Owner = nullptr;
    // What the edits start with.
    std::string Url;
    std::string User;
    std::string Password;
    // Offers "Mantieni i valori per tutte le marche".
    bool AskPersist = false;
    // With false, "Annulla" is disabled and only OK closes the window.
    bool CancelAllowed = true;
    // The count button's handler: asks for and shows the credit of the account in the edits.
    std::function<void(const std::string& url, const std::string& user, const std::string& password)> CountTimestamps;
};

struct TimestampDialogAnswer {
    int ModalResult = mrCancel;
    std::string Url;
    std::string User;
    std::string Password;
    bool PersistValue = false;      // "Mantieni i valori per tutte le marche"
    bool NoTimestampParams = false; // "Non richiedere più"
};

// The person dialog of the archive window: a linked person's fiscal code and name.
struct PersonDialogRequest {
    TQoMemorySession* Session = nullptr;
    ISessionForm* Owner = nullptr;
};

// The archive window, which drives the state it is given (borrowed for the call).
struct ArchiveFormRequest {
    TQoMemorySession* Session = nullptr;
    ISessionForm* Owner = nullptr;
    IArchiveForm* Form = nullptr;
};

// The credentials dialog of a remote service: the user name and, as the service asks, the password and the
// OTP. Its OK and focus rules are those of credentials_dialog_rules.h.
struct RemoteCredentialsRequest {
    TQoMemorySession* Session = nullptr;
    ISessionForm* Owner = nullptr;
    bool PasswordShown = true;
    bool OtpShown = true;
    // Labels that replace the dialog's own when not empty.
    std::string UserCaption;
    std::string PasswordCaption;
    std::string OtpCaption;
    // What the user and password edits start with; the OTP edit starts empty. The caller wipes Password.
    std::string User;
    std::string Password;
};

// The account-name dialog of the registration service's look-ups.
struct RegistrationUserRequest {
    TQoMemorySession* Session = nullptr;
    ISessionForm* Owner = nullptr;
};

// What the remote signing service's credentials dialog shows when it opens, as its show handler decides. The
// window applies it before it runs the OTP device's change, whose look-up may fail: a failure then leaves
// only "Invia SMS" hidden.
struct OrvantaSignShowing {
    bool DeviceLookUpVisible = true;
    bool OkEnabled = false;
    std::optional<CredentialsEdit> Focus; // none: the focus stays where it is
};

// The remote signing service's credentials dialog: the remote device, PIN, OTP and OTP device, with look-ups
// of the user's remote devices and OTP devices, the SMS request and the registration account. The window
// shows the data; the handlers, which the services layer gives, decide. A handler that shows something makes
// the window its owner. A failure a handler raises leaves the window open.
struct OrvantaSignCredentialsRequest {
    TQoMemorySession* Session = nullptr;
    ISessionForm* Owner = nullptr;
    bool PasswordShown = true;
    bool OtpShown = true;
    // What editUser and editPassword start with (the caller wipes Password), and editOtpType's value: a value
    // below 0 shows as an empty edit, and an empty edit reads as -1.
    std::string User;
    std::string Password;
    int OtpType = -1;

    // When the window shows, with the edits; then, with the OTP panel shown, OtpTypeChange runs once.
    std::function<OrvantaSignShowing(const CredentialsEditState& edits)> FormShow;
    // A change in editUser, editPassword or editOTP: whether OK is enabled.
    std::function<bool(const CredentialsEditState& edits)> EditUserChange;
    // The remote-device look-up: editUser's new text, none to leave it.
    std::function<std::optional<std::string>(ISessionForm& window, const std::string& user)> DeviceLookUp;
    // The OTP-device look-up: editOtpType's new value, none to leave it.
    std::function<std::optional<int>(ISessionForm& window, int otpType)> OtpLookUp;
    // A change of editOtpType: whether "Invia SMS" shows.
    std::function<bool(int otpType)> OtpTypeChange;
    std::function<void(int otpType)> SendSms;
    // "Impostazioni": the registration account.
    std::function<void(ISessionForm& window)> Settings;
};

class IUiPort {
public:
    virtual ~IUiPort() = default;

    virtual MsgDialogAnswer ShowMsgDialog(const MsgDialogRequest& request) = 0;
    virtual void ShowMsgListDialog(const MsgListDialogRequest& request) = 0;
    // True when the user confirmed a value, which is then in value; otherwise value is unchanged.
    virtual bool ShowListLockUp(const ListLockUpRequest& request, std::string& value) = 0;

    // The access-data dialog filled with user and password. True when the user confirmed, with the texts as
    // entered (not trimmed); otherwise both stay as they were.
    virtual bool EditAccessData(const AccessDataRequest& request, std::string& user, std::string& password) = 0;

    // The reader dialog, shown modally.
    virtual SelectCardReaderAnswer SelectCardReader(const SelectCardReaderRequest& request) = 0;
    // The certificate choice, starting on the first item. True when the user confirmed, with the chosen item's
    // index in index; otherwise index is unchanged.
    virtual bool ShowCertificateChoice(const CertificateChoiceRequest& request, int& index) = 0;
    // The secret dialogs start empty and answer the text as typed on OK (true); otherwise the answer is false
    // and the texts are unchanged. A replaced text is wiped first.
    virtual bool ShowPinDialog(const PinDialogRequest& request, std::string& pin) = 0;
    virtual bool ShowCertPasswordDialog(const CertPasswordDialogRequest& request, std::string& password) = 0;
    virtual bool ShowMangePinDialog(const MangePinDialogRequest& request, std::string& oldOrPuk,
                                    std::string& newPin) = 0;
    // The folder dialog. True when the user picked a folder, which is then in folder; false, with folder
    // unchanged, when the user cancelled or the showing handler refused to show it.
    virtual bool BrowseForFolder(const BrowseForFolderRequest& request, std::string& folder) = 0;
    // The time-stamp dialog; the answer carries the edits and the boxes as the user left them on OK.
    virtual TimestampDialogAnswer ShowTimestampDialog(const TimestampDialogRequest& request) = 0;
    // The open-file dialog. True when the user chose a file, whose path is then in fileName; otherwise
    // fileName is unchanged.
    virtual bool ShowOpenDialog(const OpenDialogRequest& request, std::string& fileName) = 0;

    // The remote-service credentials dialog. True on OK, with the three edits' texts (a hidden edit gives
    // its text, normally empty); otherwise the texts are unchanged. A replaced text is wiped first.
    virtual bool ShowRemoteCredentials(const RemoteCredentialsRequest& request, std::string& user,
                                       std::string& password, std::string& otp) = 0;
    // The registration account dialog filled with the name. True on OK, with the text as entered; otherwise
    // the name is unchanged.
    virtual bool AskRegistrationUser(const RegistrationUserRequest& request, std::string& name) = 0;
    // The remote signing service's credentials dialog. True on OK, with the edits' texts and editOtpType's
    // value; otherwise all are unchanged. A replaced text is wiped first.
    virtual bool ShowOrvantaSignCredentials(const OrvantaSignCredentialsRequest& request, std::string& user,
                                            std::string& password, std::string& otp, int& otpType) = 0;

    // The archive window, shown modally; answers the modal result it closed with (mrOk only when the state
    // closed it so).
    virtual int ShowArchiveForm(const ArchiveFormRequest& request) = 0;
    // The person dialog filled with the fiscal code and the name. True on OK, with the texts as entered;
    // otherwise both stay as they were.
    virtual bool ShowPersonDialog(const PersonDialogRequest& request, std::string& taxCode, std::string& name) = 0;

    // The one progress window of the program. Show creates it when there is none (with the session), puts the
    // text into it, centres it on the screen when asked, shows it and repaints it at once.
    virtual void ShowProgressWindow(TQoMemorySession& session, const std::string& text, bool centre) = 0;
    // Hides the window and keeps it for the next show.
    virtual void CloseProgressWindow() = 0;
    // Hides and frees the window.
    virtual void HideProgressWindow() = 0;
    virtual bool IsProgressWindowVisible() const = 0;
};

// Installs the port (borrowed; the installer keeps it alive while installed) and answers the previous one.
// nullptr uninstalls.
IUiPort* SetUiPort(IUiPort* port);
// The installed port, or nullptr.
IUiPort* GetUiPort();

// Writes the program-log line of a request that finds no port installed.
void LogNoUiPort(const std::string& request);

} // namespace qo
