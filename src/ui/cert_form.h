#pragma once

#include "ui/form_base.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <string>
#include <vector>

namespace qo {

// The choice of the signing certificate among those of the opened device.
class TcertForm : public TformBase {
    Q_OBJECT

public:
    explicit TcertForm(QWidget* owner = nullptr, TQoMemorySession* session = nullptr);

    // One item per certificate, the first one selected.
    void SetItems(const std::vector<std::string>& items);
    QComboBox& comboCert() { return comboCert_; }

private:
    QLabel lPrompt_;
    QComboBox comboCert_;
    QPushButton buttonOK_;
    QPushButton buttonCancel_;
};

// For the UI port's ShowCertificateChoice: true on OK, with the chosen item's index.
bool ShowCertForm(QWidget* owner, TQoMemorySession* session, const std::vector<std::string>& items, int& index);

} // namespace qo
