#include "ui/termination_signal.h"

#include "common/qo_exception.h"
#include "core/messages/termination_request.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace qo {

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT};

// The pipe lives as long as the process: the handler may run at any moment.
int requestPipe[2] = {-1, -1};

void OnTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    // Recorded at once, not when the event loop reads the pipe: the core's waits end on it, whatever they handle
    // meanwhile.
    RequestTermination();
    const auto number = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds requests enough; the write is then dropped.
    [[maybe_unused]] const ssize_t written = ::write(requestPipe[1], &number, 1);
    errno = savedErrno;
}

[[noreturn]] void RaiseSystemError(const char* what) {
    throw QOException(std::string("Termination handler: ") + what + ": " + std::strerror(errno));
}

int RequestPipeReadEnd() {
    if (requestPipe[0] < 0) {
        InstallTerminationHandler();
    }
    return requestPipe[0];
}

} // namespace

void InstallTerminationHandler() {
    if (requestPipe[0] < 0 && ::pipe2(requestPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        RaiseSystemError("pipe2");
    }
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kTerminationSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            RaiseSystemError("sigaction");
        }
    }
}

TTerminationRequests::TTerminationRequests(QObject* parent)
    : QObject(parent), notifier_(RequestPipeReadEnd(), QSocketNotifier::Read) {
    connect(&notifier_, &QSocketNotifier::activated, this, &TTerminationRequests::ReadRequests);
}

void TTerminationRequests::ReadRequests() {
    unsigned char numbers[16];
    ssize_t count;
    while ((count = ::read(requestPipe[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < count; ++i) {
            emit Requested(numbers[i]);
        }
    }
}

} // namespace qo
