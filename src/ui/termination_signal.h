#pragma once

#include <QObject>
#include <QSocketNotifier>

namespace qo {

// Requests from outside to end the program (SIGTERM from the session manager or kill, SIGINT from a terminal),
// delivered on the GUI thread, so that the program closes its windows as if the user had and its shut-down
// steps run. The signal handler records the request for the core's waits (core/messages/termination_request.h)
// and writes the signal's number into a pipe; a socket notifier reads it in the event loop.

// Installs the handler for the process; call it once, early, before anything can take long. A request that
// arrives before a TTerminationRequests exists waits in the pipe. Raises QOException when the pipe or the
// handler cannot be set up.
void InstallTerminationHandler();

// Emits Requested for every request, once the event loop runs; installs the handler when that has not been done.
class TTerminationRequests : public QObject {
    Q_OBJECT

public:
    explicit TTerminationRequests(QObject* parent = nullptr);

signals:
    void Requested(int signalNumber);

private:
    void ReadRequests();

    QSocketNotifier notifier_;
};

} // namespace qo
