#pragma once

#include "common/x509_certificate.h"
#include "services/registry/web_service.h"

#include <functional>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace qo {

// The base of the archive services.
class TQOContentManagementService : public TQOWebService {
public:
    using TQOWebService::TQOWebService;
    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }

    std::string GetDescription() const override;
    // Archives the file; params may be none. True when the document was archived.
    virtual bool Archive(const std::string& fileName,
                         const std::vector<std::pair<std::string, std::string>>* params) = 0;
};

// The base of the services that hold user credentials: asked when needed, kept between calls, cleared on
// cancel, when the device session that uses the service ends, and with the service.
class TQOHSMBaseService : public TQOWebService, public IHsmDeviceService {
public:
    using TQOWebService::TQOWebService;
    ~TQOHSMBaseService() override;
    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }

    // Asks the user through the credentials dialog; false when cancelled (or when no dialog exists).
    virtual bool AskCredentials(TQoMemorySession* session, TQOHSMCredentials& credentials,
                                const TQOHSMCredentialsUI& ui);
    virtual TQOHSMCredentialFields GetCredentialsKind() const { return cfPassword | cfOtp; }
    virtual TQOHSMCredentialsUI GetCredentialsUI() const;

    // True when a field that GetCredentialsUI asks for is blank (the user name only when no field is asked).
    bool CredentialsIncomplete(const TQOHSMCredentials& credentials) const;
    // Asks for the stored credentials when incomplete (a cancel clears them); answers a copy of them.
    TQOHSMCredentials RequestCredentials();
    // Direct access for the concrete services.
    TQOHSMCredentials& StoredCredentials() { return credentials_; }

    // IHsmDeviceService
    std::string ServiceName() const override { return Name(); }
    bool IsCertificateService() const override { return false; }
    bool IsSignService() const override { return false; }
    bool LoadCertificates(TQOMemoryCertificateStore&) override { return false; }
    TQOHSMCredentials GetCredentials() const override { return credentials_; }
    void ClearCredentials() override { credentials_.Clear(); }
    void SetSigningCertificate(const TX509Certificate&) override {}
    bool SignHash(const std::string&, std::string&) override { return false; }

private:
    TQOHSMCredentials credentials_;
};

// The base of the decryption services; both operations answer false when the credentials are incomplete.
class TQOHSMDecryptService : public TQOHSMBaseService {
public:
    using TQOHSMBaseService::TQOHSMBaseService;
    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }

    std::string GetDescription() const override;
    virtual bool DecryptCMS(std::istream& input, std::ostream& output) = 0;
    virtual bool DecryptRSA(std::istream& input, std::ostream& output) = 0;
};

// A service that can load the user's certificates. Until it has, only the password is asked for.
class TQOHSMCertificateService : public TQOHSMBaseService {
public:
    using TQOHSMBaseService::TQOHSMBaseService;
    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }

    TQOHSMCredentialsUI GetCredentialsUI() const override;
    virtual TQOHSMCredentialFields GetCertificateCredentialsKind() const { return cfPassword; }
    bool IsCertificateService() const override { return true; }

    bool CertificatesLoaded() const { return certificatesLoaded_; }
    void SetCertificatesLoaded(bool loaded) { certificatesLoaded_ = loaded; }

private:
    bool certificatesLoaded_ = false;
};

// What a remote signing service's failed call says when no signing certificate was handed over, and when its
// answer is no signature of that certificate's key.
inline constexpr char kNoSigningCertificateText[] = "nessun certificato di firma è stato scelto per il servizio";
inline constexpr char kSignatureMismatchText[] = "la firma restituita non corrisponde al certificato";

// A service that signs hashes with the signing certificate that the device session hands over.
class TQOHSMSignService : public TQOHSMCertificateService {
public:
    using TQOHSMCertificateService::TQOHSMCertificateService;
    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }

    std::string GetDescription() const override;
    // Signs the hash (bytes in a string) into signature; false when it failed, once the user has been told
    // why (a box, a message code), so a failed signature is never taken for one. The base cannot sign.
    virtual bool Sign(const std::string& hash, std::string& signature);

    // Sign, then the stored OTP is emptied (a new one is asked next time); when Sign raises, it stays. A
    // signature that Sign did not make raises QOException marked as already reported. What Sign answered counts
    // only as the RSA PKCS#1 v1.5 signature of the hash (a SHA-256 digest) under the signing certificate, left-
    // padded to the modulus' size; anything else is a failed remote call (RaiseRemoteFailure).
    bool SignHash(const std::string& hash, std::string& signature) override;
    bool IsSignService() const override { return true; }
    void SetSigningCertificate(const TX509Certificate& certificate) override { certificate_ = certificate; }
    const TX509Certificate& Certificate() const { return certificate_; }

protected:
    // The frame of a remote service's certificate loading: the store is cleared, the credentials asked; with
    // complete ones load fills the store, and a failure it raises shows the IDS_202 box under code 1000. The
    // certificates count as loaded once tried with complete credentials. True when load completed.
    bool LoadCertificatesRemotely(TQOMemoryCertificateStore& store,
                                  const std::function<void(const TQOHSMCredentials&)>& load);
    // The frame of a remote signature: message 12 when the credentials stay incomplete; the IDS_202 box when
    // sign raises or answers no bytes. True, with signature set, when sign answered one.
    bool SignRemotely(std::string& signature, const std::function<std::string(const TQOHSMCredentials&)>& sign);
    // How this kind reports a remote call that failed after Sign answered: the IDS_202 box with the text under
    // code 1000, then QOException marked as already reported.
    [[noreturn]] virtual void RaiseRemoteFailure(const std::string& text);

private:
    // The IDS_202 box: the text after the service's failure message, under code 1000.
    void ShowRemoteFailure(const std::string& text);

    TX509Certificate certificate_;
};

} // namespace qo
