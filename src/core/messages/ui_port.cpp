#include "core/messages/ui_port.h"

#include "common/program_log.h"

namespace qo {

namespace {

// Set by main() or a test on the GUI thread before any window is asked for.
IUiPort*& PortSlot() {
    static IUiPort* port = nullptr;
    return port;
}

} // namespace

IUiPort* SetUiPort(IUiPort* port) {
    IUiPort* previous = PortSlot();
    PortSlot() = port;
    return previous;
}

IUiPort* GetUiPort() {
    return PortSlot();
}

void LogNoUiPort(const std::string& request) {
    WriteLogLine(request + ": no user interface, answered as cancelled");
}

} // namespace qo
