#pragma once

#include "core/messages/message_pump.h"

namespace qo {

// While the core waits on the GUI thread (the terminal-server bridge polling its client), the windows go on
// painting and timers fire; the user's input waits until the wait ends, and is handled as soon as the event loop
// runs again. Installed for the object's lifetime.
class TQtMessagePump {
public:
    TQtMessagePump();
    ~TQtMessagePump();
    TQtMessagePump(const TQtMessagePump&) = delete;
    TQtMessagePump& operator=(const TQtMessagePump&) = delete;

private:
    MessagePump previous_;
};

} // namespace qo
