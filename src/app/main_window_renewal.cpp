// The certificate renewal of the main window: the registration service's set-up, its certificate check and
// the self-service and registration-office flows.

#include "app/data_module.h"
#include "app/main_window_state.h"
#include "app/renewal_failure.h"
#include "app/smart_card_object.h"
#include "common/certificate_helpers.h"
#include "common/installation_values.h"
#include "common/openssl_error.h"
#include "common/program_log.h"
#include "common/qo_exception.h"
#include "common/scope_exit.h"
#include "common/secure_wipe.h"
#include "common/service_pins.h"
#include "common/text_utils.h"
#include "core/messages/message_layer.h"
#include "core/messages/progress.h"
#include "core/messages/ui_port.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "devices/cards/device_storage.h"
#include "devices/cards/pkcs11/pkcs11_error.h"
#include "devices/cards/pkcs11/token_certificate_store.h"
#include "devices/cards/renewal_device.h"
#include "devices/cards/renewal_lock.h"
#include "services/registration/orvanta_ra_service.h"
#include "services/registry/service_registry.h"
#include "services/transport/soap_fault.h"
#include "services/transport/transport_texts.h"

#include <functional>
#include <sstream>

namespace qo {

namespace {

// The section name under which the registration service is looked up in the services store, and
// under which it is added.
constexpr char kRaServiceName[] = "ORVANTARA";
// The caption logged when a renewal starts.
constexpr char kDesignedCaption[] = "Quillora - Device Manager";
constexpr char kNoRaServiceText[] = "Il servizio di rinnovo non è disponibile: una sezione \"ORVANTARA\" del file dei "
                                    "servizi ne impedisce la registrazione";
constexpr char kNotTrustedText[] = "Il certificato SSL del servizio non è attendibile";
constexpr char kNoDeviceText[] = "Selezionare un dispositivo di firma";
constexpr char kNothingToRenewText[] = "Nessun certificato da rinnovare per il dispositivo";
constexpr char kNoContentsText[] = "Il servizio non ha restituito alcun contenuto per il dispositivo";
constexpr char kClearedText[] = "Rinnovo non completato: i certificati precedenti sono stati rimossi dal dispositivo; "
                                "ripetere il rinnovo per completarlo";

} // namespace

// Picks the office address, or the self-service address. In self-service mode it also sets the
// access data, taking both the user and the password from the installation when no user is
// configured. It then finds the service in the registry or adds it. When the name belongs to a
// service of another type, raService_ ends null and renewal is unavailable.
void TqocaMainState::SetUpRegistrationService() {
    TSettingOptions& settings = session_.GetSettingOptions();
    std::string address;
    if (registrationOfficeMode_) {
        address = settings.GetURL_DEVICE_MANAGER();
    } else {
        address = settings.GetURL_DEVICE_MANAGER_SELF();
        std::string user = settings.GetURL_DEVICE_MANAGER_SELF_USERNAME();
        std::string password = settings.GetURL_DEVICE_MANAGER_SELF_PASSWORD();
        if (user.empty()) {
            user = ReadInstallationValue(kInstallationDefaultSelfServiceUser).value_or("");
            // The configured password is wiped before it is replaced, since the defaults apply to
            // the user and password together.
            WipeString(password);
            password = ReadInstallationValue(kInstallationDefaultSelfServiceKey).value_or("");
        }
        SetAccessData(user, password);
        // The local copy is wiped once SetAccessData has been called.
        WipeString(password);
    }
    TQOServices* services = settings.Services();
    if (!services) {
        WriteLogLine("No service registry: certificate renewal is not available");
        return;
    }
    std::shared_ptr<TQOService> service = services->FindService(kRaServiceName, true);
    if (!service) {
        service = services->AddService({kRaServiceName, &TQOServiceOrvantaRA::ClassInfo, address});
    }
    raService_ = std::dynamic_pointer_cast<TQOServiceOrvantaRA>(service);
    if (!raService_) {
        WriteLogLine("The services store holds a section \"ORVANTARA\", so the registration service cannot be "
                     "registered: certificate renewal is not available");
        return;
    }
    raService_->LogActive = settings.GetURL_DEVICE_MANAGER_LOG();
}

// Runs a renewal after the service's certificate passes the pin check. It opens a device session
// when there is none, and disables the renewal buttons and marks the window busy for the flow. The
// ScopeExit restores the buttons and the busy flag on every exit. Success shows an information
// message. Failures leave their text in errorText_, which is logged at the end.
void TqocaMainState::buttonRenewCertClick() {
    LogIfEnabled("Init renew with " + Caption(kDesignedCaption));
    if (!raService_) {
        SetErrorText(kNoRaServiceText);
    } else if (CheckServiceCertificate()) {
        if (!GetTDM(session_).GetDeviceSession()) {
            OpenDeviceSession();
        }
        view_.SetRenewalButtonsEnabled(false);
        busy_ = true;
        const ScopeExit enableAtEnd([this] {
            view_.SetRenewalButtonsEnabled(true);
            busy_ = false;
            view_.SetHourglassCursor(false); // the flows take it back; this covers a failure that escapes them
        });
        // registrationOfficeMode_ chooses the office flow, keyed by the device code, or the
        // self-service flow, keyed by an access token.
        if (registrationOfficeMode_ ? RenewLar() : RenewSelfService()) {
            LogIfEnabled("Processo completamento con successo");
            ShowInformation(&session_, "Rinnovo certificati avvenuto con succeso", false, true);
        }
    }
    LogIfEnabled("Final message: " + errorText_);
}

// Fetches the certificates that the service presents, and every one of them must match a
// configured pin. No certificates means a connection failure, reported with its status, or a
// service that is not secure. With no pins configured, nothing is trusted.
bool TqocaMainState::CheckServiceCertificate() {
    SetErrorText("");
    bool failed = false;
    int status = 0;
    const TQOMemoryCertificateStore& certificates =
        GetTDM(session_).FetchServiceCertificates(raService_->Url(), failed, status);
    if (certificates.Count() == 0) {
        // The window's own words, Italian as it speaks.
        SetErrorText(failed
                         ? TransportText(TTransportText::NoConnection, ltItalian) + " (" + std::to_string(status) + ")"
                         : "Il servizio non è sicuro");
        return false;
    }
    const std::vector<std::string> pins = ReadServicePins();
    if (pins.empty()) {
        WriteLogLine("No valid service pin is configured: the service's certificate is not trusted");
        SetErrorText(kNotTrustedText);
        return false;
    }
    // One certificate without a matching pin rejects the service, whatever the others match.
    for (std::size_t index = 0; index < certificates.Count(); ++index) {
        if (!MatchesServicePin(certificates.Certificate(index).Handle(), pins)) {
            WriteLogLine("The service's certificate " +
                         CertificateThumbprint(certificates.Certificate(index).Handle()) + " matches no service pin");
            SetErrorText(kNotTrustedText);
            return false;
        }
    }
    return true;
}

// Asks for the access data only when no user is set. The service receives user_ and password_ even
// when EditAccessData answers false, and the result says whether to go on.
bool TqocaMainState::EnsureAccessData() {
    const bool result = user_.empty() ? EditAccessData() : true;
    raService_->User = user_;
    raService_->SetPassword(password_);
    return result;
}

// Prefers the first certificate without non-repudiation; when every certificate has it, the method
// answers the last one and sets hasNonRepudiation. For example, [NR, auth, NR] gives index 1, and
// [NR, NR] gives index 1 with the flag set. An empty or missing store gives nothing.
std::optional<std::size_t> TqocaMainState::FindSigningCertificate(bool& hasNonRepudiation) {
    hasNonRepudiation = false;
    TQOStorage* storage = GetTDM(session_).GetStorage();
    if (!storage) {
        return std::nullopt;
    }
    const TQOCertificateStore& store = storage->GetCertStorage();
    for (std::size_t index = 0; index < store.Count(); ++index) {
        if (!HasNonRepudiation(store.Certificate(index))) {
            return index;
        }
    }
    if (store.Count() == 0) {
        return std::nullopt;
    }
    hasNonRepudiation = true;
    return store.Count() - 1;
}

// Signs the service's challenge with the token store's signing certificate at the index that
// FindSigningCertificate chose. A token store is required.
bool TqocaMainState::SignChallenge(const std::string& challenge, std::ostream& output) {
    bool hasNonRepudiation = false;
    const std::optional<std::size_t> index = FindSigningCertificate(hasNonRepudiation);
    TQOStorage* storage = GetTDM(session_).GetStorage();
    if (!index || !storage || !storage->TokenStore()) {
        return false;
    }
    // The hourglass is dropped while the question may be shown. It is restored, and the progress
    // window hidden, on every exit.
    view_.SetHourglassCursor(false);
    const ScopeExit busyAgain([this] {
        view_.SetHourglassCursor(true);
        HideProgress();
    });
    // Signing with a non-repudiation key is a legal act: the holder sees the text and must say Yes.
    if (hasNonRepudiation &&
        ShowQuestion(&session_,
                     "Per poter effettuare il rinnovo occorre firmare digitalmente del seguente messaggio:\r" +
                         challenge + "\rSi desidera procedere con la firma?",
                     mrNo, kButtonsYesNo) != mrYes) {
        return false;
    }
    const TX509Certificate signer = storage->TokenStore()->SigningCertificate(*index);
    // The challenge is signed as it stands, never co-signed, even when it reads as a signed message.
    std::istringstream input(challenge);
    try {
        // PKCS#11 and OpenSSL errors are logged and become false; other exceptions propagate to
        // the flow.
        return GetTDM(session_).SignCms(output, input, false, &signer, TCmsInputMode::PlainContent);
    } catch (const Pkcs11Error& error) {
        LogIfEnabled(std::string("Error detail: ") + error.what()); // the flow says that the signature failed
    } catch (const OpenSslError& error) {
        LogIfEnabled(std::string("Error detail: ") + error.what());
    }
    return false;
}

// Writes the contents, runs finalize, then deletes the access token from the device. A failure
// before the delete leaves the token on the device for the next run.
void TqocaMainState::WriteAndFinalize(const ra::Array_Of_smartCardContent& contents,
                                      const std::function<void()>& finalize) {
    // An answer without contents and without a fault would leave a cleared device: nothing is written.
    if (contents.empty()) {
        throw QOException(kNoContentsText);
    }
    ShowStatus("Aggiornamento dispositivo...");
    InstallContents(contents);
    ShowStatus("Completamento processo di rinnovo...");
    EnterRenewalStep("finalizing the renewal");
    finalize();
    EnterRenewalStep("deleting the access token");
    TSmartCardObject::DeleteSessionObject(GetTDM(session_).GetDeviceSession(), kAuthTokenLabel);
}

void TqocaMainState::EnterRenewalStep(const std::string& step) {
    renewalStep_ = step;
}

void TqocaMainState::RenewalFailed(const std::exception& error) {
    // Once the token was cleared the holder must know that the old certificates are gone and that a new run
    // completes the renewal (the service keeps what it issued, the device keeps the access token).
    std::string text = RenewalFailureText(error);
    if (deviceCleared_) {
        text = std::string(kClearedText) + " (" + text + ")";
    }
    WriteLogLine("The renewal stopped at the step \"" + renewalStep_ + "\"" +
                 (deviceCleared_ ? ", after the device was cleared" : ""));
    SetErrorText(text);
    LogIfEnabled("Error: " + errorText_);
    LogFailureDetail(error);
}

// Cleans up after a flow. It may read the certificate list again, and a failure there is only
// logged. It then resets the cursor and status, closes the device session and hides the progress
// window. The session is closed on success too, so the next action opens it again.
void TqocaMainState::EndRenewal(bool refreshList) {
    if (refreshList) {
        try {
            RefreshCertificateList();
        } catch (const std::exception& error) {
            WriteLogLine(std::string("The certificate list cannot be read again: ") + error.what());
        }
    }
    view_.SetHourglassCursor(false);
    ClearStatus();
    GetTDM(session_).CloseSession(true);
    HideProgress();
}

void TqocaMainState::LogFailureDetail(const std::exception& error) {
    if (const std::string detail = RenewalFailureDetail(error); !detail.empty()) {
        LogIfEnabled("Error detail: " + detail);
    }
}

// Resets the per-run state that RenewalFailed reads. Without a device session it sets the error
// and stops before anything else.
bool TqocaMainState::BeginRenewal() {
    SetErrorText("");
    deviceCleared_ = false;
    renewalStep_ = "starting";
    TDM& dm = GetTDM(session_);
    dm.ResetLastError();
    if (!dm.GetDeviceSession()) {
        SetErrorText(kNoDeviceText);
        return false;
    }
    return true;
}

// Gets an access token, either from the device or by signing a challenge and storing the service's
// answer on the device. It then asks for contents already issued. When none exist, it builds
// requests for the purposes the service names and enrolls them. The contents are written, the
// renewal finalized and the token deleted. Failures go through RenewalFailed, and EndRenewal runs
// on every path.
bool TqocaMainState::RenewSelfService() {
    TDM& dm = GetTDM(session_);
    if (!BeginRenewal()) {
        return false;
    }
    if (!EnsureAccessData()) {
        return false;
    }
    view_.SetHourglassCursor(true);
    bool tokenPresent = false;
    bool result = false;
    std::string token;
    const TStringWiper wipeToken(token);
    // The access token as the service's calls take it, wiped like the token.
    TBytes tokenBytes;
    // Cleansed on every exit, like the token string.
    const ScopeExit wipeTokenBytes([&tokenBytes] { OPENSSL_cleanse(tokenBytes.data(), tokenBytes.size()); });
    try {
        // The renewal lock is held until the try block is left.
        const TRenewalLock lock(dm.GetDeviceSession());
        bool tokenFromDevice = false;
        if (TSmartCardObject::GetSessionObjectString(dm.GetDeviceSession(), kAuthTokenLabel, token)) {
            tokenPresent = true;
            tokenFromDevice = true;
        } else if (!dm.GetStorage() || dm.GetStorage()->GetCertStorage().Count() == 0) {
            SetErrorText("Il dispositivo non contiene certificati : impossibile effettuare l'autenticazione");
            EndRenewal(false);
            return false;
        } else {
            ShowStatus("Richiesta autorizzazioni...");
            EnterRenewalStep("requestSession");
            const std::string challenge = GetRaService(*raService_)->requestSession();
            std::ostringstream signedChallenge;
            EnterRenewalStep("signing the challenge");
            if (!SignChallenge(challenge, signedChallenge)) {
                throw QOException("Non è stato possibile firmare la richiesta di rinnovo");
            }
            EnterRenewalStep("initSession");
            const std::string signedBytes = signedChallenge.str();
            TBytes answer = GetRaService(*raService_)->initSession(TBytes(signedBytes.begin(), signedBytes.end()));
            token.assign(answer.begin(), answer.end());
            // The answer buffer is cleansed once it is copied into token.
            OPENSSL_cleanse(answer.data(), answer.size());
            EnterRenewalStep("storing the access token");
            // The token is stored before any enrollment, so a later failure can resume with it
            // instead of a new challenge.
            if (!TSmartCardObject::AddSessionObjectString(dm.GetDeviceSession(), kAuthTokenLabel, token)) {
                throw QOException("Non è stato possibile salvare il token si sessione nel dispositivo");
            }
            tokenPresent = true;
        }
        tokenBytes.assign(token.begin(), token.end());

        ShowStatus("Richiesta informazioni sul dispositivo...");
        EnterRenewalStep("enrollCerts without requests");
        ra::Array_Of_smartCardContent contents;
        try {
            // An empty request list asks only for contents already issued for the token.
            contents = GetRaService(*raService_)->enrollCerts(tokenBytes, {});
        } catch (const SoapFault&) {
            // The service answers a fault while it has nothing issued for the token: new requests follow. A
            // transport failure is no such answer and ends the flow.
            std::vector<std::string> purposes;
            try {
                EnterRenewalStep("getCertificateRenew");
                purposes = GetRaService(*raService_)->getCertificateRenew(tokenBytes);
            } catch (const SoapFault&) {
                // Without the token, only a certificate of the device can open a new session: a device that an
                // interrupted renewal left without one keeps the token, or it could never renew again.
                if (tokenFromDevice && TRenewalDevice(dm.GetDeviceSession()).HoldsCertificateWithKey()) {
                    TSmartCardObject::DeleteSessionObject(dm.GetDeviceSession(), kAuthTokenLabel);
                    WriteLogLine("The access token kept on the device was refused by the service: it was deleted, "
                                 "the next renewal authenticates again");
                } else if (tokenFromDevice) {
                    WriteLogLine("The access token kept on the device was refused by the service: it is kept, "
                                 "since the device holds no certificate to authenticate again");
                }
                // The fault is rethrown in every case and ends the flow through RenewalFailed.
                throw;
            }
            bool ds = false;
            bool cns = false;
            RenewPurposes(purposes, ds, cns);
            // A service that names neither purpose ends the flow before the device is touched.
            if (!ds && !cns) {
                throw QOException(kNothingToRenewText);
            }
            ra::Array_Of_csr requests;
            // The device is cleared from here on, and deviceCleared_ makes later failures say so.
            BuildRequests(ds, cns, requests);
            ShowStatus("Invio richiesta di rinnovo...");
            EnterRenewalStep("enrollCerts with the requests");
            contents = GetRaService(*raService_)->enrollCerts(tokenBytes, requests);
        }
        // When the first enrollCerts answered contents, no requests were built and the contents go
        // straight to writing.
        WriteAndFinalize(contents, [&] { GetRaService(*raService_)->finalizeRenewSelf(tokenBytes); });
        result = true;
    } catch (const std::exception& error) {
        RenewalFailed(error);
    }
    // The list is read again only when a token was obtained.
    EndRenewal(tokenPresent);
    return result;
}

// Office flow, keyed by deviceCode_. It takes the renewal lock and asks the service for the
// approved device entry. It writes the contents already issued for that entry's renewal; otherwise
// it requests certificates for the purposes the device's current contents carry. It then finalizes
// the renewal. Failures of the lock or the listing end early with EndRenewal(false). Later
// failures go through RenewalFailed and read the list again.
bool TqocaMainState::RenewLar() {
    TDM& dm = GetTDM(session_);
    if (!BeginRenewal()) {
        return false;
    }
    if (IsBlank(deviceCode_)) {
        SetErrorText("Codice dispositivo assente");
        return false;
    }
    if (!EnsureAccessData()) {
        return false;
    }
    // The lock lives until the method returns, so it covers EndRenewal too.
    std::optional<TRenewalLock> lock;
    try {
        lock.emplace(dm.GetDeviceSession());
    } catch (const std::exception& error) {
        SetErrorText(RenewalFailureText(error));
        LogFailureDetail(error);
        EndRenewal(false);
        return false;
    }
    ShowStatus("Richiesta informazioni sul dispositivo...");
    view_.SetHourglassCursor(true);
    std::optional<ra::deviceHolder> holder;
    try {
        EnterRenewalStep("getRenewApprovedDeviceListByOwner");
        holder = GetRaService(*raService_)->getRenewApprovedDeviceListByOwner("", std::nullopt, deviceCode_, 0);
    } catch (const std::exception& error) {
        SetErrorText(RenewalFailureText(error)); // this failure only fills the label
        LogFailureDetail(error);
        EndRenewal(false);
        return false;
    }
    bool result = false;
    try {
        // Exactly one device entry must come back; none, or more than one, stops the flow before
        // the device is touched.
        if (!holder || holder->requestedDevice.size() != 1) {
            throw QOException("Attenzione stato della smarcard anomalo : risulta più di un dispositivo associato alla "
                              "smartcard");
        }
        const ra::requestedDevice& entry = holder->requestedDevice.front();
        ra::Array_Of_smartCardContent contents;
        // Contents already issued for the renewal are written directly, with no new key pairs.
        if (entry.renewDevice && !entry.renewDevice->smartCardContents.empty()) {
            contents = entry.renewDevice->smartCardContents;
        } else {
            bool ds = false;
            bool cns = false;
            if (entry.device) {
                // Each purpose that the device's current contents carry is renewed.
                ContentPurposes(entry.device->smartCardContents, ds, cns);
            }
            if (!ds && !cns) {
                throw QOException(kNothingToRenewText);
            }
            ra::Array_Of_csr requests;
            BuildRequests(ds, cns, requests);
            ShowStatus("Invio richiesta di rinnovo...");
            EnterRenewalStep("renewSmartCardCerts");
            contents = GetRaService(*raService_)->renewSmartCardCerts("", requests, deviceCode_);
        }
        WriteAndFinalize(contents, [&] { GetRaService(*raService_)->finalizeRenew("", deviceCode_); });
        result = true;
    } catch (const std::exception& error) {
        RenewalFailed(error);
    }
    EndRenewal(true);
    return result;
}

} // namespace qo
