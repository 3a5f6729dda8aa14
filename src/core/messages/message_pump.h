#pragma once

#include <functional>

namespace qo {

// Lets the application handle its pending window messages while the GUI thread waits on something outside
// (the terminal-server bridge polling its client). The windows' layer registers how; without it, nothing is
// processed.
using MessagePump = std::function<void()>;

// Registers the pump (an empty one withdraws it) and answers the previous one.
MessagePump SetMessagePump(MessagePump pump);
void ProcessPendingMessages();

} // namespace qo
