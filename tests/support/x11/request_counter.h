#pragma once

#include "x11/x11_display.h"

#include <string>

namespace qo::test {

// Counts the core requests that another client of the display makes, as a protocol monitor sees them: through the
// server's RECORD extension, over two connections of its own. Raises std::runtime_error when the server has no
// RECORD.
class CoreRequestCounter {
public:
    // Counts from now on the requests of the client that owns the resource (one of its windows).
    CoreRequestCounter(const std::string& displayName, unsigned long resourceOfClient);
    ~CoreRequestCounter();
    CoreRequestCounter(const CoreRequestCounter&) = delete;
    CoreRequestCounter& operator=(const CoreRequestCounter&) = delete;

    // Stops counting; answers the requests that the server handled meanwhile.
    int Stop();

private:
    void WaitFor(const bool& flag);

    TDisplayHandle control_;
    TDisplayHandle data_;
    unsigned long context_ = 0;
    bool started_ = false;
    bool ended_ = false;
    int requests_ = 0;
};

} // namespace qo::test
