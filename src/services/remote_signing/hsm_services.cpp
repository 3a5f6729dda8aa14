/*
 * Provides the credential handling shared by the remote HSM services, and the frames that load
 * certificates and sign through them. Credentials live in TQOHSMBaseService: RequestCredentials
 * reuses them while they are complete and asks the dialog otherwise. Which fields count depends on
 * GetCredentialsUI, which the certificate service narrows until certificates have been loaded.
 * Sign services wrap their remote call in LoadCertificatesRemotely or SignRemotely, which turn
 * failures into the IDS_202 box. SignHash accepts Sign's answer only as an RSA signature of the
 * hash under the handed-over certificate.
 */
#include "services/remote_signing/hsm_services.h"

#include "common/certificate_helpers.h"
#include "common/delegated_rsa_key.h"
#include "common/qo_exception.h"
#include "common/secure_wipe.h"
#include "common/text_utils.h"
#include "core/messages/message_layer.h"
#include "core/session/session_language.h"
#include "core/texts/message_texts.h"
#include "devices/cards/certificate_store.h"
#include "services/registry/service_links.h"
#include "services/transport/transport_texts.h"

namespace qo {

namespace {

// The language the service's user is told things in: the session's, Italian without one.
TLanguageType UserLanguage(const TQOService& service) {
    TQoMemorySession* session = service.Session();
    // Falls back to Italian when the service has no session.
    return session ? GetSessionLanguage(*session) : ltItalian;
}

} // namespace

// The archive and decryption bases declare pure virtual operations and cannot be instantiated, so
// they register a null factory.
constinit const ServiceClass TQOContentManagementService::ClassInfo{"TQOContentManagementService",
                                                                    &TQOWebService::ClassInfo, nullptr};
constinit const ServiceClass TQOHSMBaseService::ClassInfo{"TQOHSMBaseService", &TQOWebService::ClassInfo,
                                                          &CreateService<TQOHSMBaseService>};
constinit const ServiceClass TQOHSMDecryptService::ClassInfo{"TQOHSMDecryptService", &TQOHSMBaseService::ClassInfo,
                                                             nullptr};
constinit const ServiceClass TQOHSMCertificateService::ClassInfo{
    "TQOHSMCertificateService", &TQOHSMBaseService::ClassInfo, &CreateService<TQOHSMCertificateService>};
constinit const ServiceClass TQOHSMSignService::ClassInfo{"TQOHSMSignService", &TQOHSMCertificateService::ClassInfo,
                                                          &CreateService<TQOHSMSignService>};

std::string TQOContentManagementService::GetDescription() const {
    return DataModuleText("IDS_224");
}

TQOHSMBaseService::~TQOHSMBaseService() {
    credentials_.Clear();
}

bool TQOHSMBaseService::AskCredentials(TQoMemorySession* session, TQOHSMCredentials& credentials,
                                       const TQOHSMCredentialsUI& ui) {
    const auto& ask = ServiceLinks().AskRemoteServiceCredentials;
    // An unset link counts as a cancel, so without a dialog the answer is false.
    return ask && ask(session, ui, credentials);
}

TQOHSMCredentialsUI TQOHSMBaseService::GetCredentialsUI() const {
    TQOHSMCredentialsUI ui;
    ui.Fields = GetCredentialsKind();
    return ui;
}

bool TQOHSMBaseService::CredentialsIncomplete(const TQOHSMCredentials& credentials) const {
    const TQOHSMCredentialFields fields = GetCredentialsUI().Fields;
    // For example, with fields cfPassword|cfOtp, a password "x" with a blank OTP is incomplete.
    // With fields 0, only a blank user counts.
    return ((fields & cfOtp) && IsBlank(credentials.Otp)) || ((fields & cfPassword) && IsBlank(credentials.Password)) ||
           (fields == 0 && IsBlank(credentials.User));
}

TQOHSMCredentials TQOHSMBaseService::RequestCredentials() {
    // Works on the stored credentials in place. A complete set is returned without asking, and a
    // cancel clears every field. A dialog that returns true with a field still blank leaves the
    // set incomplete, so callers check the returned copy again.
    if (CredentialsIncomplete(credentials_)) {
        if (!AskCredentials(Session(), credentials_, GetCredentialsUI())) {
            credentials_.Clear();
        }
    }
    return credentials_;
}

std::string TQOHSMDecryptService::GetDescription() const {
    return DataModuleText("IDS_223");
}

TQOHSMCredentialsUI TQOHSMCertificateService::GetCredentialsUI() const {
    TQOHSMCredentialsUI ui = TQOHSMBaseService::GetCredentialsUI();
    // Before certificates load, GetCertificateCredentialsKind (password by default) replaces the
    // base fields. Afterwards the base's password and OTP apply, so the OTP is first asked for at
    // signing.
    if (!certificatesLoaded_) {
        ui.Fields = GetCertificateCredentialsKind();
    }
    return ui;
}

std::string TQOHSMSignService::GetDescription() const {
    return DataModuleText("IDS_216");
}

bool TQOHSMSignService::Sign(const std::string&, std::string&) {
    return false;
}

bool TQOHSMSignService::LoadCertificatesRemotely(TQOMemoryCertificateStore& store,
                                                 const std::function<void(const TQOHSMCredentials&)>& load) {
    // The store is cleared before the credentials are asked for, so a cancel leaves it empty.
    store.Clear();
    const TQOHSMCredentials credentials = RequestCredentials();
    if (CredentialsIncomplete(credentials)) {
        return false;
    }
    bool loaded = false;
    try {
        load(credentials);
        loaded = true;
    } catch (const std::exception& failure) {
        // A failure from load is shown rather than rethrown, and loaded stays false.
        ShowRemoteFailure(FailureTextIn(failure, UserLanguage(*this)));
    }
    // The flag is set even after a failure, so the next request asks for the full signing fields.
    SetCertificatesLoaded(true);
    return loaded;
}

bool TQOHSMSignService::SignRemotely(std::string& signature,
                                     const std::function<std::string(const TQOHSMCredentials&)>& sign) {
    const TQOHSMCredentials credentials = RequestCredentials();
    if (CredentialsIncomplete(credentials)) {
        ShowErrorByCode(Session(), kSignatureCancelledCode, "");
        return false;
    }
    try {
        std::string received = sign(credentials);
        if (received.empty()) {
            // The empty answer is thrown inside the try, so it reaches the same box as a remote
            // exception.
            throw QOException("il servizio non ha restituito alcuna firma");
        }
        signature = std::move(received);
        return true;
    } catch (const std::exception& failure) {
        ShowRemoteFailure(FailureTextIn(failure, UserLanguage(*this)));
        return false;
    }
}

void TQOHSMSignService::ShowRemoteFailure(const std::string& text) {
    ShowError(Session(), DataModuleText("IDS_202") + text, kReadyTextCode);
}

void TQOHSMSignService::RaiseRemoteFailure(const std::string& text) {
    ShowRemoteFailure(text);
    // The box is shown first, then the exception is thrown marked as already reported.
    throw QOException(text).MarkAlreadyReported();
}

bool TQOHSMSignService::SignHash(const std::string& hash, std::string& signature) {
    // A remote answer may be anything: only a signature that verifies under the certificate is written. Without
    // one the service is not asked at all, so the user's one-time password is not spent for nothing.
    if (certificate_.IsEmpty()) {
        // RaiseRemoteFailure never returns, so without a certificate Sign is never called.
        RaiseRemoteFailure(kNoSigningCertificateText);
    }
    std::string received;
    const bool signedHash = Sign(hash, received);
    // The OTP is emptied whether Sign answered true or false, so the next request is incomplete
    // whenever the fields include cfOtp, and the dialog asks again.
    WipeString(StoredCredentials().Otp);
    if (!signedHash) {
        throw QOException("Il servizio di firma remota non ha firmato").MarkAlreadyReported();
    }
    // EVP_PKEY_get_size gives the key's signature size in bytes, for example 256 for a 2048-bit
    // RSA key. An answer that cannot be fitted to that size yields no value and is treated like
    // one that does not verify.
    std::optional<std::string> fitted = RsaSignatureOfModulusSize(
        std::move(received), static_cast<std::size_t>(EVP_PKEY_get_size(certificate_.PublicKey())));
    if (!fitted || !VerifiesRsaSha256Digest(certificate_, hash, *fitted)) {
        RaiseRemoteFailure(kSignatureMismatchText);
    }
    signature = std::move(*fitted);
    return true;
}

} // namespace qo
