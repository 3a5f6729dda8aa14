#pragma once

#include "common/x509_certificate.h"
#include "services/registration/quillora_services_types.h"

#include <exception>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qo {

class ISessionForm;
class TQoMemorySession;
class TQOServiceOrvantaRA;
struct TRenewalScope;

// The pages of the main window's notebook.
enum TMainPage { mpClauses, mpRenewCertificates, mpOptions };

// The general-conditions document that the link label of the clauses page shows and opens.
std::string GeneralConditionsAddress();

// The version text of the main window's caption: the file's "FileVersion" split at ".", the first four parts,
// each read as an integer (0 when it is not one or missing) and kept as a signed 16-bit value, joined by ".".
// A missing file, or one without a version record, gives "0.0.0.0".
std::string CaptionVersionText(std::string_view fileVersion);
std::string CaptionVersionTextOfFile(const std::string& fileName);

// The access-data dialog offers OK exactly when both texts hold more than blanks.
bool AccessDataEntered(std::string_view user, std::string_view password);

// What the main window shows and asks for. The Qt window implements it; headless tests record the calls.
class IqocaMainView {
public:
    virtual ~IqocaMainView() = default;

    virtual void SelectPage(TMainPage page) = 0;
    virtual void SetNextEnabled(bool enabled) = 0;
    virtual void SetErrorText(const std::string& text) = 0;
    // Puts the text into the status pane and repaints the window at once, since the flows that show a status
    // keep the GUI thread busy; startAnimator also shows the busy indicator and sets it turning.
    virtual void ShowStatusText(const std::string& text, bool startAnimator) = 0;
    // Empties the status pane; stopAnimator also stops the busy indicator and hides it.
    virtual void ClearStatusText(bool stopAnimator) = 0;
    // Asks the window to close; the window asks FormCloseQuery first.
    virtual void CloseWindow() = 0;
    // Opens a document address with the desktop's handler.
    virtual void OpenDocument(const std::string& address) = 0;
    // The window as the owner of the dialogs it opens; nullptr for none.
    virtual ISessionForm* OwnerForm() = 0;
    // The renewal page's device code and its list of the device's certificates (caption and "Scadenza").
    virtual void SetDeviceCode(const std::string& text) = 0;
    virtual void ClearCertificateList() = 0;
    virtual void AddCertificateRow(const std::string& caption, const std::string& expiry) = 0;
    // "Rinnovo certificati", "Chiudi", "Selezione dispositivo" and "Dati di accesso al servizio" together: off
    // while a renewal runs.
    virtual void SetRenewalButtonsEnabled(bool enabled) = 0;
    // The hourglass cursor over the whole program while a renewal works, the normal one around its questions and at
    // its end. Each call sets the cursor; calls do not nest.
    virtual void SetHourglassCursor(bool hourglass) = 0;
};

// A row of the certificate list: the subject common name, the expiry text, and a copy of the certificate, which
// stays valid after the device session that listed it is closed.
struct TCertificateListRow {
    std::string Caption;
    std::string Expiry;
    TX509Certificate Certificate;
};

// The list's expiry text: the end of the certificate's validity in local time as "dd/mm/yyyy", with the
// system's date separator in place of "/".
std::string CertificateExpiryText(const TX509Certificate& certificate);

// The access-data dialog (owner and session as given, either may be none), filled with user and password. On
// OK the two texts come back as they stand (not trimmed) and the answer is true; otherwise both stay as they
// were and the answer is false.
bool EditAccessData(ISessionForm* owner, TQoMemorySession* session, std::string& user, std::string& password);

// The state of the main window and its flows, without any window: the mode of the run, the access data, the
// remembered device and PIN, the busy mark, the error label and the status line. The window forwards its
// handlers here; later flows (device selection, renewal) live here too.
//
// The password and the remembered PIN are wiped when they are replaced and when the state goes.
class TqocaMainState {
public:
    // The view and the window's session are borrowed for the life of the state.
    TqocaMainState(IqocaMainView& view, TQoMemorySession& session, bool registrationOfficeMode);
    ~TqocaMainState();
    TqocaMainState(const TqocaMainState&) = delete;
    TqocaMainState& operator=(const TqocaMainState&) = delete;

    bool RegistrationOfficeMode() const { return registrationOfficeMode_; }

    // The caption after creation: the designed caption, " ver. " and the version text of the program file
    // "qoca" in the program folder, and " - [LAR]" in registration-office mode.
    std::string Caption(std::string_view designedCaption) const;
    // The button "Dati di accesso al servizio" is offered only in registration-office mode.
    bool AuthParamsVisible() const { return registrationOfficeMode_; }

    // Handlers.
    void FormCreate();
    void FormShow();
    bool FormCloseQuery() const { return !busy_; }
    void checkBoxClause1Click(bool clause1Ticked, bool clause2Ticked);
    void buttonNextClick();
    void RzButton7Click();
    void RzButton2Click();
    void RzButton5Click();
    void buttonCloseClick();
    void Label1Click();
    void buttonAuthParamsClick();
    void buttonSelectSmartcardClick();
    void buttonRenewCertClick();

    // Opens the device session again with the device and the PIN of the last successful login, so that neither
    // is asked again (after a press of "Selezione dispositivo" both are empty and asked as usual); remembers
    // them again on success. The session parameters that carry them are removed as it returns. False when no
    // device was opened, or the device is no PKCS#11 token.
    bool OpenDeviceSession();
    // Lists the certificates of the open device, the token's objects read again first.
    void RefreshCertificateList();
    // What the renewal page shows: the device code, and the rows of the certificate list in store order.
    const std::string& DeviceCode() const { return deviceCode_; }
    const std::vector<TCertificateListRow>& CertificateRows() const { return certificateRows_; }

    // ---- Certificate renewal (main_window_renewal.cpp) ----
    // The registration service object, found or registered at creation; nullptr when the services store
    // holds a section "ORVANTARA" that keeps the program from registering its own.
    TQOServiceOrvantaRA* RaService() const { return raService_.get(); }
    // Whether the registration service presents a certificate that matches one of the installation's pins.
    bool CheckServiceCertificate();
    // Asks for the access data when the user is empty; hands user and password to the service object.
    bool EnsureAccessData();
    // The certificate of the open device that signs the service's challenge: the first without
    // non-repudiation in store order, else the last one; nullopt when the device holds none.
    std::optional<std::size_t> FindSigningCertificate(bool& hasNonRepudiation);
    // Signs the challenge, as plain content, with the signing certificate's key on the token.
    bool SignChallenge(const std::string& challenge, std::ostream& output);
    bool RenewSelfService();
    bool RenewLar();

    // ---- Key pairs, requests and writing the device (main_window_device_writing.cpp), over the device
    // layer's renewal writer ----
    // Deletes the open token's objects but the access token, but the keys unless deleteKeys, and but what the
    // renewal does not replace. From its start, a failure of the renewal says that the device was cleared.
    void ClearTokenObjects(bool deleteKeys, const TRenewalScope& scope);
    // Clears the token, keys included (a renewal of one purpose keeps the other's objects), and appends one
    // request per asked purpose, DS first.
    void BuildRequests(bool ds, bool cns, ra::Array_Of_csr& requests);
    // Generate the purpose's key pair on the open token and answer its PKCS#10 request in Base64.
    std::string MakeDsRequest();
    std::string MakeCnsRequest();
    // Writes the service's contents to the reopened device after checking them against its key pairs: clears
    // it (keys kept), then writes the first content of purpose DS and the others in their order.
    void InstallContents(const ra::Array_Of_smartCardContent& contents);
    // Writes one checked content: its purpose's certificate, the personal data and the logo.
    void InstallContent(const ra::smartCardContent& content);
    static void RenewPurposes(const std::vector<std::string>& purposes, bool& ds, bool& cns);
    static void ContentPurposes(const ra::Array_Of_smartCardContent& contents, bool& ds, bool& cns);

    void ShowStatus(const std::string& text);
    void ClearStatus();
    // Writes the text to the program log when the setting "Url"/"DeviceManagerLog" is on.
    void LogIfEnabled(const std::string& text) const;

    // The error label.
    const std::string& ErrorText() const { return errorText_; }
    void SetErrorText(const std::string& text);

    // Asks for the access data in the dialog; the answer tells whether they were confirmed.
    bool EditAccessData();

    const std::string& User() const { return user_; }
    const std::string& Password() const { return password_; }
    void SetAccessData(const std::string& user, const std::string& password);

    const std::string& RememberedReaderName() const { return rememberedReaderName_; }
    const std::string& RememberedPin() const { return rememberedPin_; }
    void SetRemembered(const std::string& readerName, const std::string& pin);
    void ForgetRemembered();

    bool Busy() const { return busy_; }
    void SetBusy(bool busy) { busy_ = busy; }

private:
    // Read at every call from the program's own subkey under the settings root.
    static bool AnimatorDisabled();
    void SetDeviceCode(const std::string& code);
    void ClearCertificateList();
    void SetUpRegistrationService();
    // The start of both flows: the label emptied, the data module's record reset; false without a device session.
    bool BeginRenewal();
    // Writes the contents to the device, finalises the renewal and deletes the access token.
    void WriteAndFinalize(const ra::Array_Of_smartCardContent& contents, const std::function<void()>& finalize);
    // The step a failure is logged with.
    void EnterRenewalStep(const std::string& step);
    // The label, in the program's language, and the log of a failed renewal; after the device was cleared, the
    // label says so.
    void RenewalFailed(const std::exception& error);
    // The library's or the peer's own text of a failure in the log, when the label says it in other words.
    void LogFailureDetail(const std::exception& error);
    void EndRenewal(bool refreshList);

    IqocaMainView& view_;
    TQoMemorySession& session_;
    bool registrationOfficeMode_;
    std::string errorText_;
    std::string user_;
    std::string password_;
    bool busy_ = false;
    std::string rememberedReaderName_;
    std::string rememberedPin_;
    std::string deviceCode_;
    std::vector<TCertificateListRow> certificateRows_;
    std::shared_ptr<TQOServiceOrvantaRA> raService_;
    // The renewal under way: its step, and whether it began to delete the device's objects.
    std::string renewalStep_;
    bool deviceCleared_ = false;
};

} // namespace qo
