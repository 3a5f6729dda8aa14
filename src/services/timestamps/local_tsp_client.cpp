/*
 * Runs an in-process RFC 3161 time-stamp authority on OpenSSL's TS responder. The constructor
 * configures the responder context once: signer certificate and key, digests, default policy,
 * extra certificates, and callbacks for serials and time. TimestampNeeded feeds a DER request
 * through that context and returns the DER reply. Timestamp builds the request with the base
 * class, passes it through TimestampNeeded and reads the reply as it would a remote one. The time
 * callback holds a pointer to this object, which is why copying is deleted.
 */
#include "services/timestamps/local_tsp_client.h"

#include "common/openssl_error.h"
#include "common/program_log.h"

#include <openssl/err.h>

namespace qo {

namespace {

using TsRespCtxPtr = std::unique_ptr<TS_RESP_CTX, OpenSslDeleter<TS_RESP_CTX_free>>;

constexpr int kSerialBits = 128;

// BN_RAND_TOP_ONE sets the top bit, so every serial is exactly 128 bits long. On failure the
// rejection status and failure info are set on the context, so the reply states why no token was
// issued.
ASN1_INTEGER* RandomSerial(TS_RESP_CTX* context, void*) {
    const BignumPtr number(BN_new());
    ASN1_INTEGER* serial = nullptr;
    if (number && BN_rand(number.get(), kSerialBits, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) == 1) {
        serial = BN_to_ASN1_INTEGER(number.get(), nullptr);
    }
    if (!serial) {
        TS_RESP_CTX_set_status_info(context, TS_STATUS_REJECTION, "Error during serial number generation.");
        TS_RESP_CTX_add_failure_info(context, TS_INFO_ADD_INFO_NOT_AVAILABLE);
    }
    return serial;
}

} // namespace

struct TLocalTSPClient::Server {
    TsRespCtxPtr Context;
    X509StackPtr Chain;
};

TLocalTSPClient::TLocalTSPClient(const TX509Certificate& certificate)
    : certificate_(certificate), server_(std::make_unique<Server>()) {
    // Stale errors are cleared so that the error texts taken below describe only this
    // constructor's calls.
    ERR_clear_error();
    if (certificate_.IsEmpty() || !certificate_.PrivateKeyExists()) {
        throw QOException("Il certificato dell'autorità di marcatura locale non ha la chiave privata");
    }
    server_->Context.reset(TS_RESP_CTX_new());
    server_->Chain.reset(sk_X509_new_null());
    TS_RESP_CTX* context = server_->Context.get();
    if (!context || !server_->Chain) {
        ThrowOpenSslError("The local time-stamp authority cannot be made");
    }
    if (TS_RESP_CTX_set_signer_cert(context, certificate_.Handle()) != 1) {
        throw QOException("Il certificato dell'autorità di marcatura locale non è un certificato di marcatura "
                          "temporale: " +
                          TakeOpenSslErrorText());
    }
    // The policy text is read in numeric form only (no_name set to 1); a failed parse is caught in
    // the checks below.
    const Asn1ObjectPtr policy(OBJ_txt2obj(std::string(kLocalTsaPolicy).c_str(), 1));
    // The signer itself is left out. Each other certificate gets its own reference, so the stack
    // and certificate_'s chain each hold one.
    for (const X509Ptr& further : certificate_.Chain()) {
        if (X509_cmp(further.get(), certificate_.Handle()) != 0) {
            X509_up_ref(further.get());
            sk_X509_push(server_->Chain.get(), further.get());
        }
    }
    // The steps run in order and stop at the first failure, which gives one exception. The extra
    // certificates are attached only after the stack is filled.
    if (!policy || TS_RESP_CTX_set_signer_key(context, certificate_.PrivateKey()) != 1 ||
        TS_RESP_CTX_set_signer_digest(context, EVP_sha256()) != 1 ||
        TS_RESP_CTX_set_ess_cert_id_digest(context, EVP_sha256()) != 1 ||
        TS_RESP_CTX_set_def_policy(context, policy.get()) != 1 ||
        TS_RESP_CTX_set_certs(context, server_->Chain.get()) != 1 || TS_RESP_CTX_add_md(context, EVP_sha256()) != 1 ||
        TS_RESP_CTX_add_md(context, EVP_sha384()) != 1 || TS_RESP_CTX_add_md(context, EVP_sha512()) != 1) {
        ThrowOpenSslError("The local time-stamp authority cannot be set up");
    }
    TS_RESP_CTX_set_serial_cb(context, RandomSerial, nullptr);
    // The callback gets this object as its data, so the clock is read when each token is made. An
    // empty Clock falls back to the system clock. 5'000'123 microseconds split into 5 seconds and
    // 123 microseconds.
    TS_RESP_CTX_set_time_cb(
        context,
        [](TS_RESP_CTX*, void* data, long* seconds, long* microseconds) -> int {
            const auto* client = static_cast<const TLocalTSPClient*>(data);
            const auto now = client->Clock ? client->Clock() : std::chrono::system_clock::now();
            const auto sinceEpoch = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch());
            *seconds = static_cast<long>(sinceEpoch.count() / 1'000'000);
            *microseconds = static_cast<long>(sinceEpoch.count() % 1'000'000);
            return 1;
        },
        this);
}

TLocalTSPClient::~TLocalTSPClient() = default;

bool TLocalTSPClient::TimestampNeeded(std::span<const std::uint8_t> request, TBytes& reply) {
    ERR_clear_error();
    const BioPtr input = MemoryBio(request.data(), request.size());
    // A null response means no reply could be built at all. The error text is logged and taken off
    // the queue.
    const TsRespPtr response(TS_RESP_create_response(server_->Context.get(), input.get()));
    if (!response) {
        WriteLogLine("TLocalTSPClient.TimestampNeeded : " + TakeOpenSslErrorText());
        return false;
    }
    // i2d_TS_RESP allocates der. The OpenSSL-memory holder frees it once the bytes are copied into
    // reply.
    unsigned char* der = nullptr;
    const int size = i2d_TS_RESP(response.get(), &der);
    if (size <= 0) {
        ERR_clear_error();
        return false;
    }
    const OpenSslMemoryPtr<unsigned char> owned(der);
    reply.assign(der, der + size);
    return true;
}

int TLocalTSPClient::Timestamp(std::span<const std::uint8_t> hashedData, int& serverResult, int& failureInfo,
                               TBytes& replyCms) {
    replyCms.clear();
    serverResult = kTspPresetServerResult;
    failureInfo = kTspPresetFailureInfo;
    // No URL is needed here, only a hash algorithm for the request.
    if (!HashAlgorithm) {
        return Report(kTspErrorMissingParameters, "no hash algorithm");
    }
    const TRequest request = MakeRequest(hashedData);
    TBytes reply;
    if (!TimestampNeeded(request.Der, reply)) {
        return Report(kTspErrorNoReply, "the local time-stamp authority built no reply");
    }
    return ReadReply(reply, request, serverResult, failureInfo, replyCms);
}

} // namespace qo
