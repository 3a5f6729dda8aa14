#pragma once

// The RFC 3161 side of the time-stamp clients: the request, the reading and checking of the reply, and the
// error codes they report. The clients differ only in how a request reaches an authority.

#include "common/byte_array.h"
#include "common/openssl_handles.h"
#include "common/qo_exception.h"

#include <openssl/ts.h>

#include <cstdint>
#include <span>
#include <string>

namespace qo {

// The clients' error codes.
inline constexpr int kTspErrorUnauthorized = 0x14005;      // the authority answered 401
inline constexpr int kTspErrorNoReply = 0x14802;           // any other HTTP status than 200
inline constexpr int kTspErrorMissingParameters = 0x14803; // no address, transport or hash algorithm
inline constexpr int kTspErrorWrongReply = 0x14805;        // no usable reply: type, body, status, token or check

// The status and failure information a client presets before each request: rejection, systemFailure.
inline constexpr int kTspPresetServerResult = 2;
inline constexpr int kTspPresetFailureInfo = 25;

// A time-stamp that could not be had: the client's error code, and the status (PKIStatus) and failure
// information (the number of the first PKIFailureInfo bit set, 0 for none) of the reply as far as they came.
class ETimestampError : public QOException {
public:
    ETimestampError(int code, int serverResult, int failureInfo);

    int ErrorCode() const noexcept { return errorCode_; }
    int ServerResult() const noexcept { return serverResult_; }
    int FailureInfo() const noexcept { return failureInfo_; }

private:
    int errorCode_;
    int serverResult_;
    int failureInfo_;
};

using TsReqPtr = std::unique_ptr<TS_REQ, OpenSslDeleter<TS_REQ_free>>;
using TsRespPtr = std::unique_ptr<TS_RESP, OpenSslDeleter<TS_RESP_free>>;

// A time-stamp client: it asks an authority to stamp a digest and checks what comes back.
class TTSPClient {
public:
    virtual ~TTSPClient() = default;

    // The digest of the data to stamp; nullptr makes every request fail with kTspErrorMissingParameters.
    const EVP_MD* HashAlgorithm = nullptr;

    // Stamps the digest (HashAlgorithm's): 0 with the time-stamp token (a DER ContentInfo) in replyCms, else
    // an error code; serverResult and failureInfo tell what the reply said (preset 2 and 25 until one is
    // read). Failures are logged, never raised, except the transport's exceptions.
    virtual int Timestamp(std::span<const std::uint8_t> hashedData, int& serverResult, int& failureInfo,
                          TBytes& replyCms) = 0;

    // The token over the data, digested with HashAlgorithm; a failure raises ETimestampError.
    TBytes TimestampToken(std::span<const std::uint8_t> data);

protected:
    // A request for the digest: SHA-... imprint of HashAlgorithm, a random 64-bit nonce, the authority's
    // certificate asked for.
    struct TRequest {
        TsReqPtr Request;
        TBytes Der;
    };
    TRequest MakeRequest(std::span<const std::uint8_t> hashedData) const;
    // Reads the reply to the request: 0 with the token when the authority granted it (with modifications or
    // not) and the token matches the request (imprint and nonce), its signature verifies under the
    // certificate it carries and that certificate has the critical extended key usage timeStamping only;
    // otherwise kTspErrorWrongReply. serverResult and failureInfo are those of the reply when it parses.
    int ReadReply(std::span<const std::uint8_t> reply, const TRequest& request, int& serverResult, int& failureInfo,
                  TBytes& replyCms) const;
    // Logs a failure of the client with its code and answers the code.
    int Report(int code, const std::string& detail) const;
    virtual std::string ClientName() const = 0;
};

} // namespace qo
