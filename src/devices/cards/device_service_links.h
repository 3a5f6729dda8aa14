#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qo {

class TQoMemorySession;
class TQOMemoryCertificateStore;
class TX509Certificate;

// The descriptor of a class of the remote-service family (name, parent, factory); the service layer
// defines it. The device layer only passes such descriptors around as a filter.
struct ServiceClass;
// The service classes whose HSM services a device selection offers; empty offers none.
using TQOServiceClassArray = std::vector<const ServiceClass*>;

// The credentials that a remote HSM service holds for its user. OtpId is the OTP device; clearing sets it to -1.
struct TQOHSMCredentials {
    std::string User;
    std::string Password;
    std::string Otp;
    int OtpId = 0;

    // Empties the three texts (wiping what they held) and sets OtpId to -1.
    void Clear();
    // The password and OTP are wiped when the credentials go or are replaced.
    ~TQOHSMCredentials();
    TQOHSMCredentials() = default;
    TQOHSMCredentials(const TQOHSMCredentials&) = default;
    TQOHSMCredentials& operator=(const TQOHSMCredentials& other);
};

// A remote HSM service as a device session uses it.
class IHsmDeviceService {
public:
    virtual ~IHsmDeviceService() = default;

    virtual std::string ServiceName() const = 0;
    // Whether the service can load the user's certificates, and whether it can sign.
    virtual bool IsCertificateService() const = 0;
    virtual bool IsSignService() const = 0;
    // Fills the store with the user's certificates (asking for credentials as needed); false when it failed.
    virtual bool LoadCertificates(TQOMemoryCertificateStore& store) = 0;
    // A copy of the stored credentials, without asking.
    virtual TQOHSMCredentials GetCredentials() const = 0;
    virtual void ClearCredentials() = 0;
    // The certificate that the device session chose, kept by a sign service as its signing certificate.
    virtual void SetSigningCertificate(const TX509Certificate& certificate) = 0;
    // Signs a hash (bytes in a string); false when the service cannot sign. A signature that failed raises,
    // so that no signed message is made without it: a QOException marked as already reported when the
    // service has shown the failure to the user.
    virtual bool SignHash(const std::string& hash, std::string& signature) = 0;
};

// How the device layer reaches the session's service registry, which is built on top of it. The service
// registry's start-up step fills both; left empty, no HSM service exists.
struct TDeviceServiceLinks {
    // The HSM candidates of a device selection: reloads the session's registry, logs "Services.Count=" and
    // answers the enabled services of the classes, in registry order. Empty classes offer none.
    std::function<std::vector<std::shared_ptr<IHsmDeviceService>>(TQoMemorySession& session,
                                                                  const TQOServiceClassArray& classes)>
        HsmCandidates;
    // The HSM service of the session's registry with that name (any letter case); empty when there is none
    // or when that service holds no user credentials.
    std::function<std::shared_ptr<IHsmDeviceService>(TQoMemorySession& session, const std::string& name)>
        FindHsmService;
};

TDeviceServiceLinks& DeviceServiceLinks();

} // namespace qo
