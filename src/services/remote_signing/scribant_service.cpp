/*
 * Wraps the remote HSM's SOAP operations. Each method builds a request whose first parameter is
 * the credentials, adds its own typed parameters, invokes the client and extracts the binary
 * return. The port descriptor names the two typed faults and marks the decryption answers as
 * secrets of the logs. WipeSoapCredentials scrubs the secret fields of credentials that callers
 * built.
 */
#include "services/remote_signing/scribant_service.h"

#include "common/secure_wipe.h"

namespace qo {

namespace {

// A fault carrying one of these type names is raised as the matching typed exception.
constexpr SoapFaultType kFaultTypes[] = {
    {"wsFaultBean", &RaiseTyped<ra::wsFaultBean>},
    {"WSException", &RaiseTyped<ra::WSException>},
};

// What the decryption operations answer is the user's plain data.
constexpr std::string_view kSecretReturns[] = {"decryptCMS", "decryptRSA"};

// Every operation starts from this writer, which keeps the credentials as the first parameter.
SoapRequestWriter Request(std::string_view operation, const ra::credentials& credentials) {
    SoapRequestWriter request(kScribantExtendedPort, operation);
    request.Param("credentials", credentials);
    return request;
}

// The bytes of the answer's "return"; the copy that the reader held is wiped.
std::string ReturnedBytes(const SoapResponse& response) {
    // A moved-from string is left valid but unspecified, so the reader's copy is wiped after the
    // move as well.
    TSoapBinary value = response.Return<TSoapBinary>();
    std::string bytes = std::move(value.Bytes);
    WipeString(value.Bytes);
    return bytes;
}

} // namespace

void WipeSoapCredentials(ra::credentials& credentials) {
    // The username is not a secret and is left alone; only the fields that are present get wiped.
    for (std::optional<std::string>* secret : {&credentials.password, &credentials.otp, &credentials.securityCode}) {
        if (*secret) {
            WipeString(**secret);
        }
    }
}

const SoapPortDescriptor kScribantExtendedPort{QOCA_RA_NAMESPACE, "", false, kFaultTypes, kSecretReturns};

ScribantExtended::ScribantExtended(std::unique_ptr<SoapClient> client) : client_(std::move(client)) {}

ScribantExtended::~ScribantExtended() = default;

std::string ScribantExtended::getCertificate(const ra::credentials& credentials, ra::scribantImpl impl) {
    auto request = Request("getCertificate", credentials);
    request.Param("impl", impl);
    return ReturnedBytes(client_->Invoke(request));
}

std::string ScribantExtended::signPKCS1WithSHA256(const ra::credentials& credentials, const std::string& hash,
                                                  ra::scribantImpl impl) {
    auto request = Request("signPKCS1WithSHA256", credentials);
    // Param returns the writer, so the digest and the implementation are chained onto one request.
    request.Param("hash", TSoapBinary{hash}).Param("impl", impl);
    return ReturnedBytes(client_->Invoke(request));
}

std::string ScribantExtended::decryptCMS(const ra::credentials& credentials, const std::string& cmsBuffer) {
    auto request = Request("decryptCMS", credentials);
    request.Param("cmsBuffer", TSoapBinary{cmsBuffer});
    return ReturnedBytes(client_->Invoke(request));
}

std::string ScribantExtended::decryptRSA(const ra::credentials& credentials, const std::string& buffer) {
    auto request = Request("decryptRSA", credentials);
    request.Param("buffer", TSoapBinary{buffer});
    return ReturnedBytes(client_->Invoke(request));
}

} // namespace qo
