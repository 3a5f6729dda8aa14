#pragma once

// The four questions of a signing flow: which certificate, the device PIN, the key-store password and a new
// PIN. Each is answered by the first source that has an answer: the session's parameters, then the host's
// password event, then a dialog through the UI port.

#include <string>

namespace qo {

class TQoMemorySession;
class TQOCertificateStore;
class TX509Certificate;

// An opened device as the certificate choice sees it.
class IDeviceCertificates {
public:
    virtual ~IDeviceCertificates() = default;

    virtual TQOCertificateStore& GetCertStorage() = 0;
    // Set while a child session borrows the device.
    virtual bool IsShared() const = 0;
    // The certificate already chosen in the device's current session; nullptr for none.
    virtual const TX509Certificate* CurrentSessionCertificate() const = 0;
};

// The signing certificate, borrowed from the device's store; nullptr for none. The parameters
// "CertificateName" and "CertificateIndex" choose without a dialog and switch the three filters off. A
// cancelled dialog sets cancelled. A malformed "@RE:" pattern raises QOException.
const TX509Certificate* SelectCertificate(TQoMemorySession& session, IDeviceCertificates& device, bool& cancelled,
                                          bool nonRepudiation, bool keyTest, bool keyEncipherment);

// True when a PIN (password) was obtained, which is then in pin (password). A PIN or password that comes
// from the parameters is never offered twice: on a retry the request reports it as wrong and answers false.
bool RequestPin(TQoMemorySession& session, std::string& pin, bool retry);
bool RequestCertPassword(TQoMemorySession& session, std::string& password, bool retry);

// Kind 0 asks for the PUK and a new PIN, kind 1 for the old and a new PIN. True on OK, with the texts as typed.
bool ShowMangePin(TQoMemorySession& session, int kind, std::string& oldOrPuk, std::string& newPin);

} // namespace qo
