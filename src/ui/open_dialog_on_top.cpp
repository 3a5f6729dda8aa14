#include "ui/open_dialog_on_top.h"

namespace qo {

TOpenDialogOnTop::TOpenDialogOnTop(QWidget* owner) : QFileDialog(owner) {
    // The program's own dialog window, so that it can be kept on top.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    // A closed dialog has no window to keep on top; the timer's ticks then do nothing.
    stayOnTop_.SetOnGetWindow([this]() -> QWidget* { return isVisible() ? this : nullptr; });
}

void TOpenDialogOnTop::showEvent(QShowEvent* event) {
    stayOnTop_.SetEnabled(true);
    QFileDialog::showEvent(event);
}

} // namespace qo
