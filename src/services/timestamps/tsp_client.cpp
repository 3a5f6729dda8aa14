/*
 * The RFC 3161 exchange that every client shares. MakeRequest builds a request with a fresh nonce
 * and keeps both the parsed request and its DER. A derived client's Timestamp sends the DER and
 * hands the reply, with that same TRequest, to ReadReply, which checks status, imprint, nonce and
 * signature before giving back the token's DER. TimestampToken puts a digest in front of this and
 * turns a non-zero code into ETimestampError. Each refused reply is logged through Report under
 * ClientName.
 */
#include "services/timestamps/tsp_client.h"

#include "common/openssl_error.h"
#include "common/program_log.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <cstdio>

namespace qo {

namespace {

using TsMsgImprintPtr = std::unique_ptr<TS_MSG_IMPRINT, OpenSslDeleter<TS_MSG_IMPRINT_free>>;
using TsVerifyCtxPtr = std::unique_ptr<TS_VERIFY_CTX, OpenSslDeleter<TS_VERIFY_CTX_free>>;
using X509AlgorPtr = std::unique_ptr<X509_ALGOR, OpenSslDeleter<X509_ALGOR_free>>;
using Asn1IntegerPtr = std::unique_ptr<ASN1_INTEGER, OpenSslDeleter<ASN1_INTEGER_free>>;

// The code as upper-case hex, read as unsigned: 0x14805 gives "0x14805" and -1 gives "0xFFFFFFFF",
// which still fits in the 16 bytes.
std::string HexCode(int code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(code));
    return text;
}

// The number of the first PKIFailureInfo bit set; 0 for none.
int FailureInfoOf(const TS_STATUS_INFO* status) {
    const ASN1_BIT_STRING* bits = TS_STATUS_INFO_get0_failure_info(status);
    if (!bits) {
        return 0;
    }
    // Bits count from the most significant bit of the first byte, as DER numbers named bits. A
    // string whose only set bit is the second of its fourth byte answers 25.
    for (int bit = 0; bit < ASN1_STRING_length(bits) * 8; ++bit) {
        if (ASN1_BIT_STRING_get_bit(bits, bit)) {
            return bit;
        }
    }
    return 0;
}

// The certificates the token carries, each trusted on its own: the signer's certificate then stands for
// itself, and its purpose (the critical extended key usage timeStamping only) is still checked.
X509_STORE* StoreOfTokenCertificates(PKCS7* token) {
    X509_STORE* store = X509_STORE_new();
    if (!store) {
        return nullptr;
    }
    // Only a SignedData token carries a certificate set. For any other type the list is null,
    // sk_X509_num answers -1 and the store stays empty.
    STACK_OF(X509)* certificates = PKCS7_type_is_signed(token) ? token->d.sign->cert : nullptr;
    for (int index = 0; index < sk_X509_num(certificates); ++index) {
        X509_STORE_add_cert(store, sk_X509_value(certificates, index));
    }
    // With partial chains any certificate in the store ends a chain as trusted, so the signer
    // needs no self-signed root. The caller owns the returned store.
    X509_STORE_set_flags(store, X509_V_FLAG_PARTIAL_CHAIN);
    return store;
}

} // namespace

// Code 0x14805 with the preset values reads "...: 0x14805 (esito 2, informazioni 25)".
ETimestampError::ETimestampError(int code, int serverResult, int failureInfo)
    : QOException("Errore nella richiesta della marca temporale: " + HexCode(code) + " (esito " +
                  std::to_string(serverResult) + ", informazioni " + std::to_string(failureInfo) + ")"),
      errorCode_(code), serverResult_(serverResult), failureInfo_(failureInfo) {}

TBytes TTSPClient::TimestampToken(std::span<const std::uint8_t> data) {
    int serverResult = kTspPresetServerResult;
    int failureInfo = kTspPresetFailureInfo;
    TBytes token;
    // Checked before digesting, so a client without an algorithm fails with the preset status
    // values and sends nothing.
    if (!HashAlgorithm) {
        throw ETimestampError(Report(kTspErrorMissingParameters, "no hash algorithm"), serverResult, failureInfo);
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    if (EVP_Digest(data.data(), data.size(), digest, &digestSize, HashAlgorithm, nullptr) != 1) {
        ThrowOpenSslError("The data to stamp cannot be digested");
    }
    // Both values start from the presets, so whatever the client leaves untouched reaches the
    // exception as 2 and 25.
    const int code = Timestamp(std::span(digest, digestSize), serverResult, failureInfo, token);
    if (code != 0) {
        throw ETimestampError(code, serverResult, failureInfo);
    }
    return token;
}

TTSPClient::TRequest TTSPClient::MakeRequest(std::span<const std::uint8_t> hashedData) const {
    // The parsed request is kept beside its DER because ReadReply builds its nonce and imprint
    // check from it.
    TRequest made{TsReqPtr(TS_REQ_new()), {}};
    const TsMsgImprintPtr imprint(TS_MSG_IMPRINT_new());
    const X509AlgorPtr algorithm(X509_ALGOR_new());
    BignumPtr nonceNumber(BN_new());
    if (!made.Request || !imprint || !algorithm || !nonceNumber || !HashAlgorithm) {
        ThrowOpenSslError("The time-stamp request cannot be made");
    }
    X509_ALGOR_set_md(algorithm.get(), HashAlgorithm);
    // A random 64-bit nonce, positive and of full length.
    if (BN_rand(nonceNumber.get(), 64, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY) != 1) {
        ThrowOpenSslError("The time-stamp nonce cannot be drawn");
    }
    const Asn1IntegerPtr nonce(BN_to_ASN1_INTEGER(nonceNumber.get(), nullptr));
    // The version, imprint, nonce and certReq are set in turn, and the first failing setter
    // aborts. certReq asks for the signer's certificate inside the token, which
    // StoreOfTokenCertificates builds its store from.
    if (!nonce || TS_REQ_set_version(made.Request.get(), 1) != 1 ||
        TS_MSG_IMPRINT_set_algo(imprint.get(), algorithm.get()) != 1 ||
        TS_MSG_IMPRINT_set_msg(imprint.get(), const_cast<unsigned char*>(hashedData.data()),
                               static_cast<int>(hashedData.size())) != 1 ||
        TS_REQ_set_msg_imprint(made.Request.get(), imprint.get()) != 1 ||
        TS_REQ_set_nonce(made.Request.get(), nonce.get()) != 1 || TS_REQ_set_cert_req(made.Request.get(), 1) != 1) {
        ThrowOpenSslError("The time-stamp request cannot be made");
    }
    unsigned char* der = nullptr;
    const int size = i2d_TS_REQ(made.Request.get(), &der);
    if (size <= 0) {
        ThrowOpenSslError("The time-stamp request does not encode");
    }
    // i2d allocated der because it came in null; owned frees it once the bytes are copied.
    const OpenSslMemoryPtr<unsigned char> owned(der);
    made.Der.assign(der, der + size);
    return made;
}

int TTSPClient::ReadReply(std::span<const std::uint8_t> reply, const TRequest& request, int& serverResult,
                          int& failureInfo, TBytes& replyCms) const {
    // Cleared so that TakeOpenSslErrorText reports only what this parse and check leave queued.
    ERR_clear_error();
    const unsigned char* bytes = reply.data();
    const TsRespPtr response(d2i_TS_RESP(nullptr, &bytes, static_cast<long>(reply.size())));
    if (!response) {
        return Report(kTspErrorWrongReply, "the reply is no time-stamp response: " + TakeOpenSslErrorText());
    }
    const TS_STATUS_INFO* status = TS_RESP_get_status_info(response.get());
    // Both values are written before the grant check, so a refusal still tells the caller what the
    // authority said.
    serverResult = static_cast<int>(ASN1_INTEGER_get(TS_STATUS_INFO_get0_status(status)));
    failureInfo = FailureInfoOf(status);
    // Status 0 (granted) and 1 (granted with modifications) go on; 2 (rejection) stops here with
    // kTspErrorWrongReply.
    if (serverResult != TS_STATUS_GRANTED && serverResult != TS_STATUS_GRANTED_WITH_MODS) {
        return Report(kTspErrorWrongReply, "the authority did not grant the time-stamp (status " +
                                               std::to_string(serverResult) + ", failure " +
                                               std::to_string(failureInfo) + ")");
    }
    PKCS7* token = TS_RESP_get_token(response.get());
    if (!token) {
        return Report(kTspErrorWrongReply, "the reply carries no time-stamp token");
    }
    // The context takes from the request what to compare, among them the imprint and nonce; the
    // signature check is added below.
    const TsVerifyCtxPtr check(TS_REQ_to_TS_VERIFY_CTX(request.Request.get(), nullptr));
    X509_STORE* store = StoreOfTokenCertificates(token);
    // The store is not yet owned by the context here, so it is freed by hand; X509_STORE_free
    // accepts null.
    if (!check || !store) {
        X509_STORE_free(store);
        ThrowOpenSslError("The time-stamp check cannot be made");
    }
    TS_VERIFY_CTX_add_flags(check.get(), TS_VFY_SIGNATURE);
    TS_VERIFY_CTX_set_store(check.get(), store); // the check owns the store
    if (TS_RESP_verify_response(check.get(), response.get()) != 1) {
        return Report(kTspErrorWrongReply,
                      "the time-stamp does not match the request or does not verify: " + TakeOpenSslErrorText());
    }
    // The whole PKCS7 ContentInfo is encoded, the form the header promises in replyCms.
    unsigned char* der = nullptr;
    const int size = i2d_PKCS7(token, &der);
    if (size <= 0) {
        ThrowOpenSslError("The time-stamp token does not encode");
    }
    const OpenSslMemoryPtr<unsigned char> owned(der);
    replyCms.assign(der, der + size);
    return 0;
}

// A client named TSA reporting 0x14805 logs "TSA.Timestamp : error 0x14805 - " and then the
// detail.
int TTSPClient::Report(int code, const std::string& detail) const {
    WriteLogLine(ClientName() + ".Timestamp : error " + HexCode(code) + " - " + detail);
    return code;
}

} // namespace qo
