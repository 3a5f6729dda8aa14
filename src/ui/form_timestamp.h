#pragma once

#include "core/messages/ui_port.h"
#include "ui/form_base.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qo {

// The time-stamp service of a signature: address, user and password, the count of the account's remaining
// time-stamps, and whether to keep the values. It has no close box; with Cancel disabled only OK (which needs an
// address) closes it.
class TformTimestamp : public TformBase {
    Q_OBJECT

public:
    explicit TformTimestamp(QWidget* owner = nullptr, TQoMemorySession* session = nullptr);

    // Fills the edits and boxes from the request and keeps its count handler.
    void Setup(const TimestampDialogRequest& request);
    // Shows the window modally and answers what the user left in it; the edits are emptied.
    TimestampDialogAnswer Ask();

    bool IsSignatureForm() const override { return true; }
    void done(int modalResult) override;

protected:
    void FormCreate() override;
    void FormShow() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void editURLChange();
    void switchTimestampPasswordCharClick();
    void buttonTimestampCountClick();
    // The close query: Cancel enabled, or the result is OK.
    bool CloseAllowed(int modalResult) const;

    QLabel labelPrompt_;
    QLabel labelURL_;
    QLineEdit editURL_;
    QLabel labelUsername_;
    QLineEdit editUsername_;
    QLabel labelPassword_;
    QLineEdit editPassword_;
    QCheckBox switchTimestampPasswordChar_;
    QPushButton buttonTimestampCount_;
    QCheckBox checkboxPersistValue_;
    QCheckBox checkboxNoTimestampParams_;
    QPushButton buttonOK_;
    QPushButton buttonCancel_;
    bool cancelAllowed_ = true;
    std::function<void(const std::string&, const std::string&, const std::string&)> countTimestamps_;
};

// For the UI port's ShowTimestampDialog.
TimestampDialogAnswer ShowFormTimestamp(QWidget* owner, const TimestampDialogRequest& request);

} // namespace qo
