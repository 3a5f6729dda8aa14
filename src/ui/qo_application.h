#pragma once

#include "ui/qt_monitor_source.h"

#include <QApplication>

#include <exception>

struct _XDisplay; // Xlib's Display

namespace qo {

// The program's application object. Its notify is the handler of last resort: no exception crosses the event
// loop; one that reaches it is logged and shown. While it lives, its screens are the monitor list's source.
class QoApplication : public QApplication {
    Q_OBJECT

public:
    QoApplication(int& argc, char** argv);
    ~QoApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

private:
    TQtMonitorSource monitorSource_;
};

// The X display of Qt's xcb platform (its "-display" argument, else $DISPLAY); nullptr on another platform.
_XDisplay* QtX11Display();

// Logs "Error: " and the exception's text in the program log, then shows it in an error box, unless it is a
// failure already reported to the user. An exception while the box is shown is only logged. Never throws.
void HandleUnexpectedException(std::exception_ptr error) noexcept;

} // namespace qo
