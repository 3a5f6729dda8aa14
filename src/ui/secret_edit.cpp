/*
 * Two helpers for secret edits: one toggles masking and keeps the caret, the other moves the text
 * out and empties the edit.
 */
#include "ui/secret_edit.h"

#include <QLineEdit>

namespace qo {

void SetEditMasked(QLineEdit& edit, bool masked) {
    const int caret = edit.cursorPosition();
    edit.setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    edit.setStyleSheet(masked ? QStringLiteral("lineedit-password-character: 42;") : QString()); // "*"
    edit.setCursorPosition(caret);
}

std::string TakeEditText(QLineEdit& edit) {
    std::string value = edit.text().toStdString();
    edit.clear();
    return value;
}

} // namespace qo
