#include "ui/qt_message_pump.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <utility>

namespace qo {

TQtMessagePump::TQtMessagePump()
    : previous_(SetMessagePump([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); })) {}

TQtMessagePump::~TQtMessagePump() {
    SetMessagePump(std::move(previous_));
}

} // namespace qo
