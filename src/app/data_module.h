#pragma once

#include "core/session/session_companions.h"
#include "core/texts/translation_catalogue.h"
#include "devices/certificate_store.h"
#include "services/http_client.h"

#include <iosfwd>
#include <memory>
#include <string>

namespace qo {

class TQoMemorySession;

// The session's data module: one per session, created by the session on first use and freed with it. So far it
// carries the translation component of the foundation's "IDS_" texts and the record of reported messages; the
// device storage and session, HTTP, signing and time-stamps join it as they are built.
class TDM : public IDataModule {
public:
    // CreateWithSession followed by the creation handler, which applies the session's language.
    explicit TDM(TQoMemorySession& session);
    ~TDM() override;
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    TQoMemorySession& Session() const { return session_; }

    // No device session is kept yet.
    const IOpenDeviceSession* GetDeviceSession() const override { return nullptr; }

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
    // 400; status is 0 when no answer came. Failures never raise: a loud call shows message 18, a silent one
    // only logs. WinInet mode uses the WinInet client unless force. headers, when given, receives the answer's
    // header lines.
    bool HttpGET(const std::string& address, std::iostream& stream, const std::string& user,
                 const std::string& password, int& status, bool silent, THttpHeaders* headers, bool force);
    // Silent, forced to the HTTPS client, without credentials; the body is discarded.
    bool HttpGETStatus(const std::string& address, int& status);
    // Silent, not forced, without credentials.
    bool HttpGETWithHeaders(const std::string& address, std::iostream& stream, THttpHeaders* headers);
    bool DownloadToStream(const std::string& address, std::iostream& stream);
    // Fetches the address through the HTTPS client and answers the certificates that the server presented
    // as its own, also when the fetch failed (failed is then true).
    const TQOMemoryCertificateStore& FetchServiceCertificates(const std::string& address, bool& failed, int& status);

    // The credentials of the next request: none while the user is empty.
    void SetHttpsCredentials(const std::string& user, const std::string& password);
    void SetWininetCredentials(const std::string& user, const std::string& password);

    // The HTTPS client's verify hook: the chain was checked as usual; while collecting, the server's own
    // certificate is kept.
    void CertificateValidate(X509* certificate, bool valid);
    // Every redirection is followed (within the client's safe limits).
    bool AcceptRedirection() const { return true; }

private:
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
    bool collectPeerCertificates_ = false;
};

// The session's data module (created on first use).
TDM& GetTDM(TQoMemorySession& session);

// The data module's start-up step: sessions create a TDM as their data module from now on; the shut-down step
// withdraws it.
void RegisterDataModule();
void UnregisterDataModule();

} // namespace qo
