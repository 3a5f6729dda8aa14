#include "ui/qo_application.h"

#include "common/pixels_per_inch.h"
#include "common/program_log.h"
#include "common/qo_exception.h"
#include "core/messages/message_layer.h"

#include <QScreen>
#include <qguiapplication_platform.h>

namespace qo {

namespace {

std::string ExceptionText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Errore imprevisto";
    }
}

void LogError(const std::string& text) noexcept {
    try {
        WriteLogLine("Error: " + text);
    } catch (...) {
        // The log itself failed; there is nowhere left to report to.
    }
}

} // namespace

QoApplication::QoApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Conversions between pixels and lengths use the primary screen's density unless the user hive sets one.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        SetScreenPixelsPerInch(qRound(screen->logicalDotsPerInch()));
    }
}

QoApplication::~QoApplication() {
    SetScreenPixelsPerInch(kStandardPixelsPerInch);
}

bool QoApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleUnexpectedException(std::current_exception());
        return false;
    }
}

void HandleUnexpectedException(std::exception_ptr error) noexcept {
    static bool showing = false;
    const std::string text = ExceptionText(error);
    LogError(text);
    // A failure the user has already been shown ends here with its log line.
    if (showing || IsAlreadyReported(error)) {
        return;
    }
    showing = true;
    try {
        ShowError(nullptr, text, kReadyTextCode, true);
    } catch (...) {
        LogError(ExceptionText(std::current_exception()));
    }
    showing = false;
}

_XDisplay* QtX11Display() {
    const auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

} // namespace qo
