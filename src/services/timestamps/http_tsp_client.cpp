/*
 * Sends RFC 3161 time-stamp requests as HTTP POSTs through a borrowed HTTP client and hands a
 * fitting answer to the base class's reply reader. Only status 200 with a time-stamp content type
 * and a non-empty body is read; every other outcome becomes an error code through Report.
 */
#include "services/timestamps/http_tsp_client.h"

#include "common/text_utils.h"
#include "services/transport/http_client.h"
#include "services/transport/http_status.h"

#include <array>
#include <sstream>

namespace qo {

namespace {

constexpr int kHttpOk = 200;
constexpr int kHttpUnauthorized = 401;

// The content types a time-stamp reply may come as, upper-cased.
constexpr std::array<std::string_view, 4> kReplyContentTypes{
    "APPLICATION/TIMESTAMP-REPLY",
    "APPLICATION/TIMESTAMP-RESPONSE",
    "APPLICATION/TIMESTAMP-QUERY",
    "APPLICATION/OCTET-STREAM",
};

// Only the media type before ";" counts, trimmed and upper-cased: "application/timestamp-reply;
// x=1" becomes "APPLICATION/TIMESTAMP-REPLY" and matches. A missing header gives "", which matches
// nothing.
bool IsReplyContentType(std::string_view contentType) {
    const std::string type = UpperCaseAscii(Trim(contentType.substr(0, contentType.find(';'))));
    for (std::string_view accepted : kReplyContentTypes) {
        if (type == accepted) {
            return true;
        }
    }
    return false;
}

} // namespace

int TWininetHTTPTSPClient::Timestamp(std::span<const std::uint8_t> hashedData, int& serverResult, int& failureInfo,
                                     TBytes& replyCms) {
    replyCms.clear();
    // The outputs are preset before any check, so every early return leaves them with known
    // values.
    serverResult = kTspPresetServerResult;
    failureInfo = kTspPresetFailureInfo;
    if (URL.empty() || !HTTPClient || !HashAlgorithm) {
        return Report(kTspErrorMissingParameters, "no address, HTTP client or hash algorithm");
    }
    const TRequest request = MakeRequest(hashedData);
    THttpRequest post(URL, kTimestampAnswerLimit, Deadline);
    post.Method = THttpMethod::Post;
    post.Headers.Add("Content-Type", "application/timestamp-query");
    post.Body.assign(request.Der.begin(), request.Der.end());
    std::ostringstream body;
    THttpResponse response;
    try {
        response = ExecuteReadingAnyStatus(*HTTPClient, post, body);
    } catch (const THttpError& error) {
        // Only an oversized answer becomes kTspErrorWrongReply; every other THttpError reaches the
        // caller.
        if (error.Kind() != THttpFailure::AnswerTooLarge) {
            throw;
        }
        return Report(kTspErrorWrongReply, error.Reason());
    }
    const int status = response.Status;
    if (status != kHttpOk) {
        if (OnHTTPError) {
            OnHTTPError(*this, status);
        }
        // 401 gives kTspErrorUnauthorized; any other status, such as 503, gives kTspErrorNoReply
        // with that status's text.
        return Report(status == kHttpUnauthorized ? kTspErrorUnauthorized : kTspErrorNoReply, HTTPResultText(status));
    }
    const std::string reply = body.str();
    const std::string contentType = response.Headers.Find("Content-Type").value_or(std::string());
    if (!IsReplyContentType(contentType) || reply.empty()) {
        return Report(kTspErrorWrongReply, "the answer is no time-stamp reply (Content-Type \"" + contentType + "\", " +
                                               std::to_string(reply.size()) + " bytes)");
    }
    return ReadReply(std::span(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size()), request,
                     serverResult, failureInfo, replyCms);
}

} // namespace qo
