#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace qo::test {

// Drives modal dialogs from inside their modal loops, for tests that call a routine which shows one. Each step
// is scheduled before the call: it waits for the next active modal dialog and then acts on it. Controls are
// found by their object names.
//
//   ModalDialogDriver::OnNextModal([](QWidget& dialog) { ModalDialogDriver::Click(dialog, "buttonYes"); });
//   const int answer = ShowQuestion(...);
class ModalDialogDriver {
public:
    // Runs the action once a modal dialog other than the one active now is shown. When none shows within the
    // time-out the test fails, and the modal dialog that is active then, if any, is closed so the test ends.
    static void OnNextModal(std::function<void(QWidget& dialog)> action, int timeoutMs = 5000);

    // The control of that object name inside the dialog; fails the test and answers nullptr when it is missing.
    static QWidget* FindControl(QWidget& dialog, const QString& name);
    template <typename T> static T* Find(QWidget& dialog, const QString& name) {
        return qobject_cast<T*>(FindControl(dialog, name));
    }

    static void Click(QWidget& dialog, const QString& name);
    // Types the text into the control, key by key, as a user would.
    static void TypeText(QWidget& dialog, const QString& name, const QString& text);
    // Sends one key press (and release) to the control; an empty name sends it to the dialog's focus widget.
    static void PressKey(QWidget& dialog, const QString& name, int key);
};

} // namespace qo::test
