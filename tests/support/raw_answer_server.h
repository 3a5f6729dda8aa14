#pragma once

// A loopback HTTP peer that answers every request with bytes of the test's choosing, such as a status line no
// HTTP library would write. It reads the request's head and its Content-Length body, sends the bytes and closes
// the connection.

#include "support/loopback_listener.h"

#include <atomic>
#include <string>
#include <thread>

namespace qo::test {

class RawAnswerServer {
public:
    explicit RawAnswerServer(std::string answer);
    ~RawAnswerServer();
    RawAnswerServer(const RawAnswerServer&) = delete;
    RawAnswerServer& operator=(const RawAnswerServer&) = delete;

    // "http://127.0.0.1:<port>" + path.
    std::string Url(const std::string& path = "/") const;
    // The requests read whole so far.
    int Requests() const { return requests_; }

private:
    void Serve();

    std::string answer_;
    LoopbackListener listener_{"RawAnswerServer"};
    std::atomic<int> requests_ = 0;
    std::thread thread_;
};

} // namespace qo::test
