#pragma once

#include "common/x509_certificate.h"
#include "services/timestamps/tsp_client.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

namespace qo {

// The policy of the local clock's time-stamps.
inline constexpr std::string_view kLocalTsaPolicy = "2.25.66952818256527900183303207584134846345";

// The time-stamps of the local clock ("@LOCALCLOCK"): an in-process time-stamp authority on OpenSSL's TS
// responder that stamps at the machine's UTC time. Its tokens are signed with SHA-256 and name the signer
// with an ESS signing-certificate-v2; SHA-256, SHA-384 and SHA-512 imprints are accepted; every token has a
// random serial of 128 bits.
class TLocalTSPClient : public TTSPClient {
public:
    // The certificate signs the tokens with its private key; it needs the critical extended key usage
    // timeStamping only (else QOException), and the certificates that came with it are carried in the tokens.
    explicit TLocalTSPClient(const TX509Certificate& certificate);
    ~TLocalTSPClient() override;
    TLocalTSPClient(const TLocalTSPClient&) = delete;
    TLocalTSPClient& operator=(const TLocalTSPClient&) = delete;

    // The clock of the stamps; the machine's unless a test sets another.
    std::function<std::chrono::system_clock::time_point()> Clock;

    // Stamps through TimestampNeeded and reads the reply as any client does.
    int Timestamp(std::span<const std::uint8_t> hashedData, int& serverResult, int& failureInfo,
                  TBytes& replyCms) override;
    // The responder: a DER request in, the DER reply out, granted when the request is sound. False when no
    // reply could be built.
    bool TimestampNeeded(std::span<const std::uint8_t> request, TBytes& reply);

protected:
    std::string ClientName() const override { return "TLocalTSPClient"; }

private:
    struct Server;
    TX509Certificate certificate_;
    std::unique_ptr<Server> server_;
};

} // namespace qo
