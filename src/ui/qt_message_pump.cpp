#include "ui/qt_message_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>

#include <utility>

namespace qo {

namespace {

void ProcessAllButUserInput() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The input left out stays in the window system's queue, and the event loop hands it on only when something
    // wakes it: without a wake-up, a click made during the wait would run at the next input, however late, on
    // whatever lies under the pointer by then. This one lets the loop that runs next take it at once.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance()) {
        dispatcher->wakeUp();
    }
}

} // namespace

TQtMessagePump::TQtMessagePump() : previous_(SetMessagePump(ProcessAllButUserInput)) {}

TQtMessagePump::~TQtMessagePump() {
    SetMessagePump(std::move(previous_));
}

} // namespace qo
