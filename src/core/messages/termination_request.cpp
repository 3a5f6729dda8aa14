#include "core/messages/termination_request.h"

#include <atomic>

namespace qo {

namespace {

// Set from a signal handler, which may only touch a lock-free atomic.
std::atomic<bool> terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

} // namespace

void RequestTermination() noexcept {
    terminationRequested.store(true);
}

bool TerminationRequested() noexcept {
    return terminationRequested.load();
}

void ForgetTerminationRequestForTesting() noexcept {
    terminationRequested.store(false);
}

ETerminationRequested::ETerminationRequested() : QOException("The program is asked to end: the wait is given up") {
    MarkAlreadyReported();
}

} // namespace qo
