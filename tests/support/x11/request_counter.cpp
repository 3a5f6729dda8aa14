/*
 * Counts the core requests that one other client sends, using the RECORD extension over two
 * connections of its own. control_ creates, disables and frees the context. data_ carries the
 * single enable request, whose replies are the recorded data. The callback runs inside
 * XRecordProcessReplies and updates started_, requests_ and ended_. WaitFor keeps pumping those
 * replies until one of the flags is set.
 */
#include "support/x11/request_counter.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <poll.h>
#include <stdexcept>

namespace qo::test {

namespace {

// Each poll waits this long; a data connection silent for this span raises.
constexpr int kWaitMs = 5000;

} // namespace

CoreRequestCounter::CoreRequestCounter(const std::string& displayName, unsigned long resourceOfClient)
    : control_(OpenDisplay(displayName)), data_(OpenDisplay(displayName)) {
    int major = 0;
    int minor = 0;
    if (!control_ || !data_ || !XRecordQueryVersion(control_.get(), &major, &minor)) {
        throw std::runtime_error("the X server " + displayName + " has no RECORD extension");
    }
    // Opcodes 1 through X_NoOperation are the whole core range, so extension requests are not
    // counted.
    XRecordRange* range = XRecordAllocRange();
    range->core_requests.first = 1;
    range->core_requests.last = X_NoOperation;
    // A resource id given as the client spec makes the server record the client that owns that
    // resource.
    XRecordClientSpec client = resourceOfClient;
    context_ = XRecordCreateContext(control_.get(), 0, &client, 1, &range, 1);
    XFree(range);
    // The context must exist on the server before the other connection enables it.
    XSync(control_.get(), False);
    // The lambda is captureless, so it converts to the plain callback pointer; `this` travels as
    // the closure, which is why copying is deleted.
    const auto onRecorded = [](XPointer closure, XRecordInterceptData* data) {
        auto* counter = reinterpret_cast<CoreRequestCounter*>(closure);
        switch (data->category) {
        case XRecordStartOfData:
            counter->started_ = true;
            break;
        case XRecordFromClient:
            ++counter->requests_;
            break;
        case XRecordEndOfData:
            counter->ended_ = true;
            break;
        default:
            break;
        }
        XRecordFreeData(data);
    };
    if (!XRecordEnableContextAsync(data_.get(), context_, onRecorded, reinterpret_cast<XPointer>(this))) {
        throw std::runtime_error("RECORD refused the context");
    }
    // Once the start datum has arrived, counting is live before the constructor returns.
    WaitFor(started_);
}

CoreRequestCounter::~CoreRequestCounter() {
    // A counter dropped without Stop still disables its context first.
    if (!ended_) {
        XRecordDisableContext(control_.get(), context_);
    }
    XRecordFreeContext(control_.get(), context_);
    XSync(control_.get(), False);
}

int CoreRequestCounter::Stop() {
    // The data connection is busy with its enable request, so the disable goes through control_.
    XRecordDisableContext(control_.get(), context_);
    XSync(control_.get(), False);
    WaitFor(ended_);
    return requests_;
}

// The recorded data comes on the data connection as the replies of its one request.
void CoreRequestCounter::WaitFor(const bool& flag) {
    while (!flag) {
        // Replies already buffered by Xlib never make the socket readable, so they are processed
        // before polling.
        XRecordProcessReplies(data_.get());
        if (flag) {
            break;
        }
        pollfd readable{ConnectionNumber(data_.get()), POLLIN, 0};
        if (::poll(&readable, 1, kWaitMs) != 1) {
            throw std::runtime_error("RECORD sent nothing in time");
        }
    }
}

} // namespace qo::test
