#pragma once

// Edits that hold PINs and passwords.

#include <string>

class QLineEdit;

namespace qo {

// Masks the edit with "*" or shows its text in clear; the caret stays where it was.
void SetEditMasked(QLineEdit& edit, bool masked);

// The edit's text as UTF-8; the edit is emptied, so the secret does not stay in the window.
std::string TakeEditText(QLineEdit& edit);

} // namespace qo
