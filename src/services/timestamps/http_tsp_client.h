#pragma once

#include "services/timestamps/tsp_client.h"

#include <cstddef>
#include <functional>
#include <string>

namespace qo {

class THttpClient;

// Bounds of every exchange with a time-stamp authority (a time-stamp or a credit enquiry): the largest answer
// read, and how long the whole request may take however steadily bytes trickle; the client's socket
// time-outs still end a silent one sooner.
inline constexpr std::size_t kTimestampAnswerLimit = 1 << 20;
inline constexpr int kTimestampDeadlineMs = 120'000;

// The RFC 3161 client over one of the data module's HTTP clients: the "WinInet" client (system proxy) or the
// HTTPS client. The client's own extra headers (credentials) go with every request; the request's content type
// goes with the request alone.
class TWininetHTTPTSPClient : public TTSPClient {
public:
    // Not owned; nullptr makes every request fail with kTspErrorMissingParameters.
    THttpClient* HTTPClient = nullptr;
    std::string URL;
    // Told of every answer whose status is not 200, before the error is reported.
    std::function<void(TWininetHTTPTSPClient& sender, int status)> OnHTTPError;
    // Milliseconds the whole request may take.
    int Deadline = kTimestampDeadlineMs;

    // POSTs the request ("application/timestamp-query"). A 200 answer of a time-stamp reply type (the reply,
    // response or query type, or octet-stream; parameters after ";" ignored, any letter case) with a body is
    // read and checked; another type, an empty body or one over kTimestampAnswerLimit is kTspErrorWrongReply; 401 is
    // kTspErrorUnauthorized and any other status kTspErrorNoReply, a status line without a readable code
    // counting as status 9999. Other transport failures raise THttpError.
    int Timestamp(std::span<const std::uint8_t> hashedData, int& serverResult, int& failureInfo,
                  TBytes& replyCms) override;

protected:
    std::string ClientName() const override { return "TWininetHTTPTSPClient"; }
};

} // namespace qo
