/*
 * Chooses the certificate and key that sign a CMS message, and produces the signature.
 * GetCertificate takes the certificate from one of three sources: an installed stamp certificate,
 * a PDF-signer certificate held by the session or read from a file or address, or a certificate
 * the user picks on a device through the storage. It then drops a result that has expired, unless
 * the result counts as a trusted PDF signer. SignCms signs with that certificate, or with one the
 * caller gives. It uses the certificate's own private key, or, for an HSM device session, a
 * delegated key whose signing calls the remote service. Installed certificates load on first use
 * into member slots and are reused after that.
 */
#include "app/data_module.h"

#include "app/load_url_or_file.h"
#include "common/byte_array.h"
#include "common/certificate_helpers.h"
#include "common/delegated_rsa_key.h"
#include "common/hex_text.h"
#include "common/installation_values.h"
#include "common/local_time.h"
#include "common/program_log.h"
#include "common/qo_exception.h"
#include "common/secure_wipe.h"
#include "core/messages/message_layer.h"
#include "core/messages/progress.h"
#include "core/session/params.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "devices/cards/device_prompts.h"
#include "devices/cards/pkcs11/token_certificate_store.h"
#include "services/remote_signing/hsm_services.h"

#include <chrono>
#include <exception>
#include <istream>
#include <ostream>
#include <sstream>

namespace qo {

namespace {

// Message codes passed to ShowErrorByCode and ShowWarningByCode; each name says which case below
// uses it.
constexpr int kCardConnectionErrorCode = 1;
constexpr int kCertificateUnreadableCode = 4;
constexpr int kNoSigningCertificateCode = 10;
constexpr int kUnknownIssuerCode = 23;
constexpr int kPdfSignerWithoutKeyCode = 25;
constexpr int kCertificateExpiredCode = 119;

// The session's fixed signing time, given in local time, as UTC; else now.
std::chrono::sys_seconds SigningTime(TQoMemorySession& session) {
    const std::optional<std::chrono::local_seconds> fixed = session.ParamsEx().GetSigningTime();
    // floor trims the current time to whole seconds, so both branches give sys_seconds; 12:00:05.7
    // becomes 12:00:05.
    return fixed ? LocalTimeToUtc(*fixed) : std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// An installation value of 16 hexadecimal digits; nothing when it is missing or malformed (logged).
std::optional<TBytes> ReadPdfSignerSerial(std::string_view name) {
    const std::optional<std::string> text = ReadInstallationValue(name);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    std::optional<TBytes> serial = HexToBytes(*text);
    // The text must decode to exactly 8 bytes: a 14-digit value decodes to 7 bytes and is
    // rejected, as is any text that HexToBytes does not accept.
    if (!serial || serial->size() != 8) {
        WriteLogLine("TDM : the installation value " + std::string(name) + " is no serial of 16 hexadecimal digits");
        return std::nullopt;
    }
    return serial;
}

// Compares the content bytes of the certificate's ASN.1 serial with serial. The lengths are
// compared first, so std::equal reads no further than the certificate's bytes.
bool SerialEquals(const TX509Certificate& certificate, const TBytes& serial) {
    const ASN1_INTEGER* number = X509_get0_serialNumber(certificate.Handle());
    return static_cast<std::size_t>(ASN1_STRING_length(number)) == serial.size() &&
           std::equal(serial.begin(), serial.end(), ASN1_STRING_get0_data(number));
}

// The private key of an HSM session: the service signs the digest that OpenSSL computed. OpenSSL only learns
// that the signature failed; the failure itself is kept for the caller to raise.
EvpPkeyPtr RemoteSigningKey(TQOSession& deviceSession, const TX509Certificate& certificate,
                            std::exception_ptr& failure) {
    // The callback receives the DigestInfo that OpenSSL built and passes DigestOfDigestInfo of it
    // to RemoteSignHash. A false answer or an empty signature becomes a QOException. Every
    // exception is stored in failure before it is rethrown, so SignCms can raise it after OpenSSL
    // reports its own error. The lambda holds deviceSession and failure by reference, so both must
    // outlive every use of the returned key.
    return MakeDelegatedRsaSigningKey(certificate.PublicKey(), [&deviceSession, &failure](std::string_view digestInfo) {
        try {
            std::string signature;
            if (!deviceSession.RemoteSignHash(DigestOfDigestInfo(digestInfo), signature) || signature.empty()) {
                throw QOException("Il servizio di firma remota non ha firmato");
            }
            return signature;
        } catch (...) {
            failure = std::current_exception();
            throw;
        }
    });
}

} // namespace

// Returns the certificate cached in slot. On the first call it loads the file named by the
// installation value valueName, with the key-store password from the installation, which is empty
// when that value is absent. The password is wiped on every exit. A missing value or a failed load
// throws QOException and leaves slot empty, so the next call tries again.
const TX509Certificate& TDM::InstalledCertificate(std::unique_ptr<TX509Certificate>& slot, std::string_view valueName) {
    if (slot) {
        return *slot;
    }
    const std::optional<std::string> file = ReadInstallationValue(valueName);
    if (!file || file->empty()) {
        throw QOException("L'installazione non indica il file del certificato (" + std::string(valueName) + ")");
    }
    std::string password = ReadInstallationValue(kInstallationKeyStorePassword).value_or(std::string());
    const TStringWiper wipePassword(password);
    TX509Certificate certificate;
    const int result = LoadCertificateFromFile(certificate, *file, password);
    if (result != clOk) {
        throw QOException("Il certificato " + *file + " (" + std::string(valueName) + ") non è leggibile, codice " +
                          std::to_string(result));
    }
    // The slot is filled only after loading succeeds. The returned reference stays valid for as
    // long as the slot is not reset.
    slot = std::make_unique<TX509Certificate>(std::move(certificate));
    return *slot;
}

// Each getter pairs one member slot with one installation value. The first call may throw; later
// calls return the cached certificate.
const TX509Certificate& TDM::GetBiometricDataSignerCertificate() {
    return InstalledCertificate(biometricDataSignerCertificate_, kInstallationBiometricDataSignerCertificateFile);
}

const TX509Certificate& TDM::GetStampCertificate() {
    return InstalledCertificate(stampCertificate1_, kInstallationStampCertificate1File);
}

const TX509Certificate& TDM::GetStampCertificate2() {
    return InstalledCertificate(stampCertificate2_, kInstallationStampCertificate2File);
}

const TX509Certificate& TDM::GetStampCertificate3() {
    return InstalledCertificate(stampCertificate3_, kInstallationStampCertificate3File);
}

const TX509Certificate& TDM::GetLocalTsaCertificate() {
    return InstalledCertificate(localTsaCertificate_, kInstallationLocalTsaCertificateFile);
}

// A certificate is trusted when it equals one of the four installed certificates that the
// installation names, or when qualifiedTestStore_ holds it. It is also trusted when pkiCAStore_
// holds it with the first configured serial, or caCertStore_ holds it with the second. A null or
// empty certificate is not trusted. Comparing with an installed certificate may load it, and that
// load can throw out of this method.
bool TDM::IsTrustedPdfSignerCertificate(const TX509Certificate* certificate) {
    if (!certificate || certificate->IsEmpty()) {
        return false;
    }
    using Getter = const TX509Certificate& (TDM::*)();
    // The local TSA certificate is not in this table, so only the store and serial checks below
    // can accept it.
    const std::pair<std::string_view, Getter> installed[]{
        {kInstallationBiometricDataSignerCertificateFile, &TDM::GetBiometricDataSignerCertificate},
        {kInstallationStampCertificate1File, &TDM::GetStampCertificate},
        {kInstallationStampCertificate2File, &TDM::GetStampCertificate2},
        {kInstallationStampCertificate3File, &TDM::GetStampCertificate3},
    };
    for (const auto& [valueName, getter] : installed) {
        // A certificate that the installation does not name cannot be this one.
        if (ReadInstallationValue(valueName).value_or(std::string()).empty()) {
            continue;
        }
        // Calling the getter loads and caches the certificate when needed. X509_cmp answers 0 only
        // when the two certificates compare equal.
        if (X509_cmp((this->*getter)().Handle(), certificate->Handle()) == 0) {
            return true;
        }
    }
    if (qualifiedTestStore_.IndexOf(*certificate)) {
        return true;
    }
    const std::optional<TBytes> serial1 = ReadPdfSignerSerial(kInstallationPdfSignerSerial1);
    // Each serial is checked only together with its own store: serial 1 with pkiCAStore_, serial 2
    // with caCertStore_.
    if (serial1 && pkiCAStore_.IndexOf(*certificate) && SerialEquals(*certificate, *serial1)) {
        return true;
    }
    const std::optional<TBytes> serial2 = ReadPdfSignerSerial(kInstallationPdfSignerSerial2);
    return serial2 && caCertStore_.IndexOf(*certificate) && SerialEquals(*certificate, *serial2);
}

// Accepts a certificate that any of the three stores holds. Otherwise it logs the issuer's common
// name and answers false.
bool TDM::IsBiometricDataPdfSignCertValid(const TX509Certificate& certificate) const {
    if (pkiCAStore_.IndexOf(certificate) || caCertStore_.IndexOf(certificate) ||
        qualifiedTestStore_.IndexOf(certificate)) {
        return true;
    }
    WriteLogLine("TDM.IsBiometricDataPdfSignCertValid = False : " + IssuerNameEntry(certificate, NID_commonName));
    return false;
}

// Takes the PDF-signer certificate from the session when the session holds one. Otherwise it reads
// the certificate from the file or address named in the parameters, stores it in the session and
// clears that parameter, so later calls use the session's copy. A certificate without a private
// key fails here, and so does one whose issuer no store holds. A biometric request that lacks a
// biometric signer certificate also fails. Each failure shows a message and yields nothing.
std::optional<TX509Certificate> TDM::PdfSignerCertificate() {
    // The log line records the condition under which GetCertificate comes here.
    WriteLogLine("TParamsEx(MemSession.ParamsEx).BiometricData and "
                 "((TParamsEx(MemSession.ParamsEx).BiometricDataPdfSignerCertFile <> ') or "
                 "MemSession.BiometricDataPdfSignerCertExists)");
    TParamsEx& params = session_.ParamsEx();
    TX509Certificate certificate;
    if (session_.BiometricDataPdfSignerCertExists()) {
        certificate = session_.GetBiometricDataPdfSignerCert();
    } else {
        std::stringstream stream;
        bool read = false;
        try {
            read = LoadUrlOrFile(session_, params.GetBiometricDataPdfSignerCertFile(), stream);
        } catch (const std::exception& error) {
            // An unreadable file leaves the certificate empty, which is reported below as a missing key.
            WriteLogLine("TDM.GetCertificate : " + std::string(error.what()));
        }
        if (read) {
            std::string password = params.GetBiometricDataPdfSignerCertPassword();
            const TStringWiper wipePassword(password);
            certificate = LoadCertificateFromStream(StreamToBytes(stream), password);
            // The session receives the certificate before the checks below run, so a certificate
            // that then fails them still stays in the session.
            session_.SetBiometricDataPdfSignerCert(&certificate);
            params.SetBiometricDataPdfSignerCertFile("");
        }
    }
    if (!certificate.PrivateKeyExists()) {
        ShowErrorByCode(&session_, kPdfSignerWithoutKeyCode, {});
        return std::nullopt;
    }
    if (!IsBiometricDataPdfSignCertValid(certificate)) {
        ShowErrorByCode(&session_, kUnknownIssuerCode, {});
        return std::nullopt;
    }
    // Biometric signing also needs the biometric-data signer certificate, named in the parameters
    // or already in the session. Without either, the text IDS_36 is shown.
    if (params.GetBiometricData() && params.GetBiometricDataSignerCertFile().empty() &&
        !session_.BiometricDataSignerCertExists()) {
        ShowError(&session_, std::string(Lang().Text("IDS_36")), kReadyTextCode);
        return std::nullopt;
    }
    return certificate;
}

// Opens the storage and the device session through filter and lets the user pick a certificate.
// Biometric mode always admits local and Windows storage. Local storage, HSM sessions, and Windows
// storage in biometric mode drop the non-repudiation demand, and HSM sessions also skip the key
// test. The result is the chosen certificate, or for a token certificate the token store's signing
// certificate.
std::optional<TX509Certificate> TDM::DeviceCertificate(bool nonRepudiation, TCardReaderFilter filter, bool keyTest) {
    const bool biometricData = session_.ParamsEx().GetBiometricData();
    if (biometricData) {
        filter.LocalStorage = true;
        filter.WinStorage = true;
    }
    // When the storage or session cannot be opened, this method shows no message of its own.
    if (!OpenStorageAndSession(filter, true)) {
        return std::nullopt;
    }
    TQOSession* deviceSession = GetDeviceSession();
    if (deviceSession) {
        if (deviceSession->IsLocalStorage() || deviceSession->IsHSM() ||
            (deviceSession->IsWinStorage() && biometricData)) {
            nonRepudiation = false;
        }
        if (deviceSession->IsHSM()) {
            keyTest = false;
        }
    }
    bool cancelled = false;
    const TX509Certificate* selected = SelectCertificate(session_, *Storage, cancelled, nonRepudiation, keyTest, false);
    bool unknownIssuer = false;
    if (selected && deviceSession) {
        // In biometric mode a software-store certificate must come from a known issuer. Otherwise
        // the choice is dropped and the unknown-issuer message is shown.
        if (biometricData && deviceSession->IsSoftwareStore() && !IsBiometricDataPdfSignCertValid(*selected)) {
            selected = nullptr;
            unknownIssuer = true;
        }
        // The device session receives the final choice, which is null when the issuer check
        // dropped it.
        deviceSession->SetCertificate(selected);
    }
    if (unknownIssuer) {
        ShowErrorByCode(&session_, kUnknownIssuerCode, {});
    }
    if (!selected) {
        // A message is shown only when the user did not cancel, no unknown-issuer message was
        // shown, and there is no session or the session can list certificates. For example, when
        // non-repudiation was demanded and the store holds two authentication certificates, the
        // code is kNoSigningCertificateCode; otherwise it is kCertificateUnreadableCode.
        if (!cancelled && !unknownIssuer && (!deviceSession || deviceSession->CanListCertificates())) {
            const bool storeHoldsCertificates = Storage->GetCertStorage().Count() > 0;
            ShowErrorByCode(
                &session_,
                nonRepudiation && storeHoldsCertificates ? kNoSigningCertificateCode : kCertificateUnreadableCode, {});
        }
        return std::nullopt;
    }
    // A token's certificate signs through its token key; every other store holds its keys with the certificate.
    if (TQOTokenCertificateStore* tokens = Storage->TokenStore()) {
        for (std::size_t index = 0; index < tokens->Count(); ++index) {
            // The match is by address: selected must be the very object that the token store
            // holds, not an equal copy.
            if (&tokens->Certificate(index) == selected) {
                return tokens->SigningCertificate(index);
            }
        }
    }
    return *selected;
}

// Tries the sources in this order. First comes the third stamp certificate, when biometric data
// uses the internal PDF signer. Next comes the PDF-signer certificate, when biometric mode or the
// digital-signature permission is on and a signer is named or already in the session. Last comes a
// device certificate. Exceptions from the device become the card-connection message. A result that
// has expired and is not trusted is dropped with a warning.
std::optional<TX509Certificate> TDM::GetCertificate(bool nonRepudiation, const TCardReaderFilter& filter,
                                                    bool keyTest) {
    WriteLogLine("GetCertificate - begin");
    ShowProgress(&session_, Lang().Text("IDS_6"));
    const TParamsEx& params = session_.ParamsEx();
    std::optional<TX509Certificate> result;
    if (params.GetBiometricData() && params.GetBiometricDataInternalPdfSignerCert()) {
        // A failure to load the installed certificate throws out of this method, unlike device
        // errors, which are caught below.
        result = GetStampCertificate3();
    } else if ((params.GetBiometricData() || params.GetBiometricDataPdfSignerCertAllowedForDigitalSignature()) &&
               (!params.GetBiometricDataPdfSignerCertFile().empty() || session_.BiometricDataPdfSignerCertExists())) {
        result = PdfSignerCertificate();
    } else {
        try {
            result = DeviceCertificate(nonRepudiation, filter, keyTest);
        } catch (const std::exception& error) {
            ShowErrorByCode(&session_, kCardConnectionErrorCode, error.what());
            return std::nullopt;
        }
    }
    // Expiry is checked against the current time, not against a fixed session signing time. A
    // trusted PDF signer is kept even after its notAfter.
    const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    if (result && !IsTrustedPdfSignerCertificate(&*result) && now > CertificateNotAfter(*result)) {
        result.reset();
        ShowWarningByCode(&session_, kCertificateExpiredCode);
    }
    WriteLogLine("GetCertificate - end");
    return result;
}

// Signs the whole input as CMS into output. Without a given certificate it asks GetCertificate for
// a non-repudiation certificate, using a filter built with the HSM sign service class, and answers
// false when none is chosen. It answers false when any message was recorded while signing, and
// then writes nothing. Signing errors propagate as exceptions.
bool TDM::SignCms(std::ostream& output, std::istream& input, bool withTimestamp, const TX509Certificate* certificate,
                  TCmsInputMode mode) {
    // The input is read in full before a certificate is chosen, so the stream is consumed even
    // when the method answers false.
    const TBytes content = StreamToBytes(input);
    std::optional<TX509Certificate> chosen;
    if (!certificate) {
        chosen = GetCertificate(true, MakeCardReaderFilter({&TQOHSMSignService::ClassInfo}, true, false, false, true),
                                false);
        if (!chosen) {
            return false;
        }
        // chosen owns the certificate until the method returns; certificate points into it.
        certificate = &*chosen;
    }
    TQOSession* deviceSession = GetDeviceSession();
    if (deviceSession) {
        deviceSession->AssignServiceCertificate();
    }
    ShowProgress(&session_, Lang().Text("IDS_25"));
    EvpPkeyPtr remoteKey;
    std::exception_ptr remoteFailure;
    if (deviceSession && deviceSession->IsHSM()) {
        remoteKey = RemoteSigningKey(*deviceSession, *certificate, remoteFailure);
    }
    TCmsSigner signer;
    signer.Certificate = certificate;
    // remoteKey must stay alive until SignCmsMessage returns, because signer.Key only borrows its
    // pointer. A certificate without a private key stops the signing here.
    signer.Key = remoteKey ? remoteKey.get() : certificate->PrivateKey();
    if (!signer.Key) {
        throw QOException("Il certificato scelto non ha la chiave privata per firmare");
    }
    // EVP_get_digestbynid answers null for a NID it does not know.
    signer.Digest = EVP_get_digestbynid(session_.GetSettingOptions().GetSignatureHashAlgorithmId());
    signer.SigningTime = SigningTime(session_);
    signer.CustomAttributeValue = session_.ParamsEx().GetCMSCustomSignedData();
    // The attribute type is set only when there is a value; with an empty value it stays unset.
    if (!signer.CustomAttributeValue.empty()) {
        signer.CustomAttributeType = std::string(kCustomSignedDataAttribute);
    }
    if (withTimestamp) {
        // The timestamp is requested from inside SignCmsMessage, once the signature value exists.
        // The callback holds this, so the TDM must outlive the signing.
        signer.TimestampToken = [this](std::span<const std::uint8_t> signatureValue) {
            return TimestampSignature(signatureValue);
        };
    }
    TBytes message;
    try {
        message = SignCmsMessage(content, mode, signer);
    } catch (...) {
        // The remote service's own failure (already shown to the user, perhaps) says more than OpenSSL's.
        if (remoteFailure) {
            std::rethrow_exception(remoteFailure);
        }
        throw;
    }
    // A message shown during signing, such as a refused timestamp, makes the call fail without
    // writing output.
    if (MessageCount() != 0) {
        return false;
    }
    BytesToStream(message, output);
    return true;
}

// Shows the open dialog filtered to PFX, PEM, .p12 and .qok files. It answers the chosen name, or
// an empty string when there is no UI port or ShowOpenDialog answers false.
std::string TDM::AskCertificateFile() {
    OpenDialogRequest& dialog = GetOpenDialog();
    dialog.Filter = std::string(Lang().Text("IDS_343")) + "|*." + CertificateFileExtension(cfPFX, false) + ";*." +
                    CertificateFileExtension(cfPEM, false) + ";*.p12;*." + "qok";
    IUiPort* port = GetUiPort();
    if (!port) {
        LogNoUiPort("ShowOpenDialog");
        return {};
    }
    std::string fileName;
    return port->ShowOpenDialog(dialog, fileName) ? fileName : std::string();
}

// The request is created on first use and bound to the session. Later calls reuse it, so fields
// set for an earlier dialog, such as its filter, stay until they are overwritten.
OpenDialogRequest& TDM::GetOpenDialog() {
    if (!OpenDialog) {
        OpenDialog = std::make_unique<OpenDialogRequest>();
        OpenDialog->Session = &session_;
    }
    return *OpenDialog;
}

} // namespace qo
