#pragma once

#include "common/qo_exception.h"

namespace qo {

// A request from outside to end the program (the session manager's SIGTERM, a terminal's SIGINT). A wait of the
// GUI thread on something outside (the terminal-server bridge polling its client) ends when one has come (a
// broker call under way first runs to its answer or its own time-out), so that the windows close and the
// shut-down steps run however long the wait would have lasted. A request stands until the program ends; the
// windows' layer records it.

// Async-signal-safe: the signal handler itself records the request.
void RequestTermination() noexcept;
bool TerminationRequested() noexcept;
// Tests run many cases in one process; each starts without a request. The program never calls it.
void ForgetTerminationRequestForTesting() noexcept;

// A wait that ended because the program is asked to end. Nobody is shown it: the program is closing, and whoever
// catches it logs it at most.
class ETerminationRequested : public QOException {
public:
    ETerminationRequested();
};

} // namespace qo
