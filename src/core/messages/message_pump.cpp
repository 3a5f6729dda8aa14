#include "core/messages/message_pump.h"

#include <utility>

namespace qo {

namespace {

MessagePump& PumpSlot() {
    static MessagePump pump;
    return pump;
}

} // namespace

MessagePump SetMessagePump(MessagePump pump) {
    return std::exchange(PumpSlot(), std::move(pump));
}

void ProcessPendingMessages() {
    // A copy, so that a handler run by the pump may replace it.
    const MessagePump pump = PumpSlot();
    if (pump) {
        pump();
    }
}

} // namespace qo
