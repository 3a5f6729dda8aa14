#include "support/ui/modal_dialog_driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace qo::test {

namespace {

constexpr int kPollMs = 10;

struct PendingStep {
    std::function<void(QWidget&)> Action;
    QPointer<QWidget> Before; // the modal dialog that was active when the step was scheduled
    QDeadlineTimer Deadline;
};

void Poll(const std::shared_ptr<PendingStep>& step) {
    QTimer::singleShot(kPollMs, [step] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != step->Before && modal->isVisible()) {
            step->Action(*modal);
            return;
        }
        if (step->Deadline.hasExpired()) {
            ADD_FAILURE() << "no modal dialog was shown";
            if (modal) {
                modal->close();
            }
            return;
        }
        Poll(step);
    });
}

void SendKey(QWidget& target, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&target, &press);
    QApplication::sendEvent(&target, &release);
}

} // namespace

void ModalDialogDriver::OnNextModal(std::function<void(QWidget& dialog)> action, int timeoutMs) {
    auto step = std::make_shared<PendingStep>();
    step->Action = std::move(action);
    step->Before = QApplication::activeModalWidget();
    step->Deadline = QDeadlineTimer(timeoutMs);
    Poll(step);
}

QWidget* ModalDialogDriver::FindControl(QWidget& dialog, const QString& name) {
    QWidget* control = dialog.findChild<QWidget*>(name);
    if (!control) {
        ADD_FAILURE() << "no control named " << name.toStdString() << " in " << dialog.metaObject()->className();
    }
    return control;
}

void ModalDialogDriver::Click(QWidget& dialog, const QString& name) {
    auto* button = qobject_cast<QAbstractButton*>(FindControl(dialog, name));
    if (!button) {
        ADD_FAILURE() << name.toStdString() << " is no button";
        return;
    }
    button->click();
}

void ModalDialogDriver::TypeText(QWidget& dialog, const QString& name, const QString& text) {
    QWidget* control = FindControl(dialog, name);
    if (!control) {
        return;
    }
    for (const QChar c : text) {
        SendKey(*control, c.toUpper().unicode(), QString(c));
    }
}

void ModalDialogDriver::PressKey(QWidget& dialog, const QString& name, int key) {
    QWidget* control = name.isEmpty() ? dialog.focusWidget() : FindControl(dialog, name);
    SendKey(control ? *control : dialog, key, QString());
}

} // namespace qo::test
