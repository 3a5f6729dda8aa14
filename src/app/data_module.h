#pragma once

#include "common/cms_signing.h"
#include "common/timestamp_info.h"
#include "core/messages/ui_port.h"
#include "core/session/session_companions.h"
#include "core/texts/translation_catalogue.h"
#include "devices/cards/card_reader_filter.h"
#include "devices/cards/certificate_store.h"
#include "devices/cards/device_storage.h"
#include "devices/cards/smart_card.h"
#include "services/timestamps/crl_retrieval.h"
#include "services/timestamps/http_tsp_client.h"
#include "services/timestamps/local_tsp_client.h"
#include "services/transport/http_client.h"

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qo {

class TQoMemorySession;

// The largest answer that the check of a service's certificates reads, and drops: the check needs the status only.
inline constexpr std::size_t kServiceCheckAnswerLimit = 1024 * 1024;

// A GET of the data module ends when fewer than 1 KiB a second come for half a minute, or nothing at all: no server
// that works takes that long to start its answer, and at that rate a 16 MiB download would take four and a half
// hours.
inline constexpr THttpLowSpeed kDownloadLowSpeed{1024, 30};

// The type of the signed attribute that carries the session parameter "CMSCustomSignedData".
inline constexpr std::string_view kCustomSignedDataAttribute = "2.25.48857395023262239962944436478100244196";

// The session's data module: one per session, created by the session on first use and freed with it. It
// carries the translation component of the foundation's "IDS_" texts, the record of reported messages, the HTTP
// clients and the CRL retriever over them, the device storage and session, CMS signing and time-stamps.
class TDM : public IDataModule {
public:
    // CreateWithSession followed by the creation handler, which applies the session's language.
    explicit TDM(TQoMemorySession& session);
    ~TDM() override;
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    TQoMemorySession& Session() const { return session_; }

    // The translation component: the data module's table in the session's language.
    const Translator& Lang() const override { return lang_; }
    // Sets Lang to the session's language; the language setting's writer calls it after a change.
    void ApplyLanguage() override;

    // The document being worked on, shown in the captions of the message boxes. Nothing in this program sets
    // it, so it stays empty there; hosts of the foundation set it.
    const std::string& DocumentName() const override { return documentName_; }
    void SetDocumentName(std::string name) { documentName_ = std::move(name); }

    // The record of reported messages: errors and warnings since the last reset, and the last error.
    int MessageCount() const { return messageCount_; }
    const std::string& LastErrorText() const { return lastErrorText_; }
    int LastErrorCode() const { return lastErrorCode_; }
    void CountMessage() override { ++messageCount_; }
    // Records the error. A cancellation (code 12) never replaces an error already recorded. An empty text of a
    // code other than 1000 is replaced by the message text of the code.
    void SetLastError(int code, const std::string& text) override;
    // Clears the count and the text; the code stays.
    void ResetLastError();

    // The time-stamp credit enquiry (data_module_credit.cpp).
    // GETs address + "/enquiry" into the stream through HttpGET, with the user and password as basic
    // credentials (none for an empty user), not forced, within the time-stamp authority's bounds
    // (kTimestampAnswerLimit, RequestDeadline); succeeds with a status below 400.
    bool TimestampEnquiry(const std::string& address, const std::string& user, const std::string& password,
                          std::iostream& stream, bool silent);
    // Milliseconds that a credit enquiry, or the check of a service's certificates, may take as a whole.
    int RequestDeadline = kTimestampDeadlineMs;
    // Fills the credit from the enquiry's answer: for each field the first element of its name below the root
    // (depth first, names compared exactly); a missing element keeps the caller's value. A failed enquiry
    // changes nothing (HttpGET reported it). An answer that is not XML, or a date that is none, raises
    // QOException and changes nothing.
    void GetTimestampCredit(const std::string& address, const std::string& user, const std::string& password,
                            bool silent, TTimestampEnquiry& credit);

    // The HTTPS client of the downloads (configured by the settings at each call), and the "WinInet" client
    // (the system proxy mode) that the downloads use when "Expert"/"HttpWininetMode" is on.
    THttpClient& HTTPSClient() { return *httpsClient_; }
    THttpClient& WinInetClient() { return *winInetClient_; }

    // The embedded certificates: "CAPKI_CERT", "CAPKI_CERT_TEST" and "BRS_ISSUER_CERT_TEST"; the qualified
    // signature test certificate; the CA certificate.
    const TQOMemoryCertificateStore& PkiCAStore() const { return pkiCAStore_; }
    const TQOMemoryCertificateStore& QualifiedTestStore() const { return qualifiedTestStore_; }
    const TQOMemoryCertificateStore& CACertStore() const { return caCertStore_; }

    // The server certificates collected by the last FetchServiceCertificates; none before the first.
    const TQOMemoryCertificateStore* PeerCertificates() const { return peerCertificates_.get(); }
    // True only while FetchServiceCertificates runs.
    bool CollectPeerCertificates() const { return collectPeerCertificates_; }

    // GETs the address into the stream at its position, then rewinds the stream. Succeeds with a status below
    // 400; status is 0 when no answer came, 9999 when the answer's status line holds no code that can be read.
    // Failures never raise: a loud call shows message 18, a silent one only logs, each in the session's language.
    // WinInet mode uses the WinInet client unless force. headers, when given, receives the answer's header lines.
    // An answer longer than maxAnswerBytes, a request that takes longer than deadline milliseconds, and an answer
    // slower than DownloadLowSpeed fail.
    bool HttpGET(const std::string& address, std::iostream& stream, const std::string& user,
                 const std::string& password, int& status, bool silent, THttpHeaders* headers, bool force,
                 std::size_t maxAnswerBytes, int deadline);
    // How slowly the answer of a GET may come (kDownloadLowSpeed).
    THttpLowSpeed DownloadLowSpeed = kDownloadLowSpeed;
    // Silent, forced to the HTTPS client, without credentials, within kServiceCheckAnswerLimit and
    // RequestDeadline; the body is dropped as it arrives.
    bool HttpGETStatus(const std::string& address, int& status);
    // Silent, not forced, without credentials.
    bool HttpGETWithHeaders(const std::string& address, std::iostream& stream, THttpHeaders* headers,
                            std::size_t maxAnswerBytes, int deadline);
    bool DownloadToStream(const std::string& address, std::iostream& stream, std::size_t maxAnswerBytes, int deadline);
    // Fetches the address through the HTTPS client and answers the certificates that the server presented
    // as its own, also when the fetch failed (failed is then true).
    const TQOMemoryCertificateStore& FetchServiceCertificates(const std::string& address, bool& failed, int& status);

    // The HTTP CRL retriever over DownloadToStream, registered with the program's CRL manager while the data
    // module lives.
    void RegisterCRLRetriever();
    void UnregisterCRLRetriever();
    std::unique_ptr<THTTPCRLRetrieverFactory> CRLRetrieverFactory;

    // The credentials of the next request: none while the user is empty.
    void SetHttpsCredentials(const std::string& user, const std::string& password);
    void SetWininetCredentials(const std::string& user, const std::string& password);

    // ---- Signing (data_module_signing.cpp) ----
    // The certificate to sign with, reported once and answered as none when it fails: with "BiometricData" and
    // "BiometricDataInternalPdfSignerCert" the third stamp certificate; with a PDF signer certificate named by
    // the session (file, address or the session's copy) that one; otherwise one of the device that the filter
    // offers, through the device's session. A token's certificate carries its token key. A certificate past its
    // end (compared in UTC) is refused with message 119 unless it is a trusted PDF signer.
    std::optional<TX509Certificate> GetCertificate(bool nonRepudiation, const TCardReaderFilter& filter, bool keyTest);
    // Signs the input as CMS SignedData, in DER, with the certificate (or the one GetCertificate chooses; none
    // answers false): a signed message gets one more signer unless mode says plain content, anything else is
    // encapsulated (id-data). Digest the settings' signature hash, signing time the session parameter
    // "SigningTime" (local time) or now, "CMSCustomSignedData" as a signed attribute of the type
    // kCustomSignedDataAttribute. An HSM device session signs the digest remotely; otherwise the certificate's
    // private key signs (in memory or on a token). With a time-stamp, the service comes from
    // GetTimestampConfig and its RFC 3161 token is added as the signature's time-stamp; a refusal of the
    // service's credentials shows message 11, and any other failure of the stamp raises (ETimestampError).
    // The message is written only while MessageCount is 0 (nothing reported since the caller's
    // ResetLastError); the answer says whether it was. A certificate without a private key, and failures of
    // the device or of OpenSSL, raise; a remote signature that failed raises the service's own failure (marked
    // as already reported when the service showed it).
    bool SignCms(std::ostream& output, std::istream& input, bool withTimestamp, const TX509Certificate* certificate,
                 TCmsInputMode mode = TCmsInputMode::CoSignSignedMessage);
    // ---- Time-stamps (data_module_timestamps.cpp) ----
    // The time-stamp client for the service: the local clock for "@LOCALCLOCK" (any case), else the RFC 3161
    // client over the "WinInet" client ("Expert"/"HttpWininetMode") or over the HTTPS client configured for
    // the address, with the service's credentials. The digest is the settings' signature hash.
    TTSPClient& GetTSPClient(const TTimestampConfig& config);
    // The local clock's client, made on first use with the installation's local TSA certificate.
    TLocalTSPClient& GetLocalTSPClient();
    // The kept time-stamp service, and whether the dialog offers to keep it (never in this program) and it is
    // kept for the signatures that follow.
    TTimestampConfig TimestampConfig;
    bool AskTimestampPersist = false;
    bool TimestampPersist = false;
    std::unique_ptr<TLocalTSPClient> LocalTSPClient;
    std::unique_ptr<TWininetHTTPTSPClient> WinInetTSPClient;
    std::unique_ptr<TWininetHTTPTSPClient> HTTPSTSPClient;

    // The installation's signer and stamp certificates with their private keys, loaded on first use (see
    // common/installation_values.h); a missing value or an unreadable file raises QOException. The third stamp
    // certificate is the internal PDF signer; the local time-stamp authority signs with its own certificate.
    const TX509Certificate& GetBiometricDataSignerCertificate();
    const TX509Certificate& GetStampCertificate();
    const TX509Certificate& GetStampCertificate2();
    const TX509Certificate& GetStampCertificate3();
    const TX509Certificate& GetLocalTsaCertificate();
    // True for the installation's signer and stamp certificates (those it names), the qualified test
    // certificate, and a certificate of the PKI CA store or the CA store whose serial is the installation's
    // "PdfSignerSerial1" or "PdfSignerSerial2".
    bool IsTrustedPdfSignerCertificate(const TX509Certificate* certificate);
    // True when one of the three embedded stores holds the certificate; otherwise logs its issuer.
    bool IsBiometricDataPdfSignCertValid(const TX509Certificate& certificate) const;
    // The certificate-file dialog (filter "File certificato" with pfx, pem, p12 and qok); empty when cancelled.
    // The file-system device asks it through DeviceStorageLinks().
    std::string AskCertificateFile();
    // The open-file dialog's request, made on first use.
    OpenDialogRequest& GetOpenDialog();
    std::unique_ptr<OpenDialogRequest> OpenDialog;

    // The HTTPS client's verify hook: the chain was checked as usual; while collecting, the server's own
    // certificate is kept.
    void CertificateValidate(X509* certificate, bool valid);
    // Every redirection is followed (within the client's safe limits).
    bool AcceptRedirection() const { return true; }

    // The folder dialog ("FolderDialog1"), with the status text "Selezionare una cartella di destinazione:":
    // true with the folder the user picked. No flow of this program opens it.
    bool FolderDialog1Execute(std::string& folder, ISessionForm* owner = nullptr);
    // The folder dialog's showing handler: it shows, and is put topmost two seconds later.
    void FolderDialog1ShouldShow(FolderDialogShowing& showing);

    // ---- The signing device (data_module_device.cpp) ----
    // A flow opens the device (OpenStorage, or OpenStorageAndSession), works with GetStorage and
    // GetDeviceSession, and ends with CloseSession; a later OpenStorage reuses the chosen device unless the
    // card was released. A child session borrows its parent's storage and device session (both then carry
    // their shared mark) unless "Expert"/"ReinitSignatureSession" is on, or its parent holds none open: it then
    // selects and opens a device of its own like a root session.

    // OpenStorage without the cancellation.
    bool OpenStorageAndSession(const TCardReaderFilter& filter, bool openSession);
    // Makes Storage available and open (choosing the device first when none is chosen), and with openSession
    // also DeviceSession with login. Reports what fails; a cancelled choice shows nothing and sets cancelled.
    bool OpenStorage(const TCardReaderFilter& filter, bool openSession, bool& cancelled);
    // Makes DeviceSession available on the open Storage, with the PIN login when asked. A locked PIN offers
    // the unblock with the PUK, then asks for the new PIN; every pass asks the user again.
    bool OpenSession(bool login);
    // Unblocks the user PIN of the device session's token with the PUK (security-officer login, new PIN,
    // logout). Reports the outcome; the PUK and the PIN reach no log line and no message.
    bool UnlockPin(TQOSession& deviceSession, const std::string& puk, const std::string& newPin);
    // Closes the device session and the storage (a borrowed one is only given back); with releaseCard the
    // chosen device is forgotten too, so the next OpenStorage chooses again.
    void CloseSession(bool releaseCard);

    TQOStorage* GetStorage() const { return Storage.get(); }
    const TSmartCard* GetSmartCard() const { return SmartCard ? &*SmartCard : nullptr; }
    // The open device session; nullptr when none is open.
    TQOSession* GetDeviceSession() { return DeviceSession.get(); }
    const TQOSession* GetDeviceSession() const override { return DeviceSession.get(); }

    std::optional<TSmartCard> SmartCard;
    // Shared with a child session's data module while it borrows them; each holder keeps them valid.
    std::shared_ptr<TQOStorage> Storage;
    std::shared_ptr<TQOSession> DeviceSession;

private:
    // A child session without "Expert"/"ReinitSignatureSession" that has not opened a device of its own.
    bool BorrowsParentDevice() const;
    // nullptr for a root session, or when the parent is gone.
    TDM* ParentDataModule() const;
    bool OpenOwnSession(bool login);
    bool OfferPinUnblock();
    // Shares the lender's storage and sets its shared mark.
    void BorrowStorage(const TDM& lender);
    // A child whose parent holds nothing to borrow: gives back what it borrowed and opens devices of its own
    // until the card is released.
    void UseOwnDevice(const std::string& logLine);
    // Drops the storage: an own one is closed and freed, a borrowed one unmarked and given back.
    void ReleaseStorage();
    void ReleaseDeviceSession();
    std::string SessionProgressText() const;
    bool storageBorrowed_ = false;
    bool deviceSessionBorrowed_ = false;
    // A child session whose parent held no device open chose its own; cleared when the card is released.
    bool ownDevice_ = false;
    // The device filter of the last OpenStorage: a child that finds no device session to borrow chooses its
    // own device with it.
    TCardReaderFilter deviceFilter_;
    // ---- end of the signing device ----

    // The signature's time-stamp token: the service from GetTimestampConfig, the token from its client; none
    // when no service is configured or its credentials were refused (message 11).
    TBytes TimestampSignature(std::span<const std::uint8_t> signatureValue);
    std::optional<TX509Certificate> PdfSignerCertificate();
    std::optional<TX509Certificate> DeviceCertificate(bool nonRepudiation, TCardReaderFilter filter, bool keyTest);
    const TX509Certificate& InstalledCertificate(std::unique_ptr<TX509Certificate>& slot, std::string_view valueName);

    TQoMemorySession& session_;
    Translator lang_;
    std::string documentName_;
    int messageCount_ = 0;
    std::string lastErrorText_;
    int lastErrorCode_ = 0;
    std::unique_ptr<THttpClient> httpsClient_;
    std::unique_ptr<THttpClient> winInetClient_;
    TQOMemoryCertificateStore pkiCAStore_;
    TQOMemoryCertificateStore qualifiedTestStore_;
    TQOMemoryCertificateStore caCertStore_;
    std::unique_ptr<TQOMemoryCertificateStore> peerCertificates_;
    std::unique_ptr<TX509Certificate> biometricDataSignerCertificate_;
    std::unique_ptr<TX509Certificate> stampCertificate1_;
    std::unique_ptr<TX509Certificate> stampCertificate2_;
    std::unique_ptr<TX509Certificate> stampCertificate3_;
    std::unique_ptr<TX509Certificate> localTsaCertificate_;
    bool collectPeerCertificates_ = false;
};

// The session's data module (created on first use).
TDM& GetTDM(TQoMemorySession& session);

// A date and time of the credit enquiry: the first "dd/mm/yyyy hh:nn:ss" (one white-space character between
// date and time) anywhere in the text. None for a blank text or no such text; numbers that form no valid date
// or time raise QOException.
std::optional<std::chrono::local_seconds> ParseEnquiryDateTime(const std::string& text);

// The data module's start-up step: sessions create a TDM as their data module from now on, and the device
// layer's certificate-file question is the data module's dialog; the shut-down step withdraws both.
void RegisterDataModule();
void UnregisterDataModule();

} // namespace qo
