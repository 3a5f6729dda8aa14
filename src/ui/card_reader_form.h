#pragma once

#include "core/messages/ui_port.h"
#include "ui/form_base.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace qo {

// The device-choice dialog: one combo item per candidate device with the image of its kind, and the box that
// remembers the choice. What it offers and what the choice means are decided by the core's device selection.
class TformCardReader : public TformBase {
    Q_OBJECT

public:
    explicit TformCardReader(QWidget* owner = nullptr, TQoMemorySession* session = nullptr);

    void Setup(const SelectCardReaderRequest& request);
    SelectCardReaderAnswer Answer(int modalResult) const;

private:
    QLabel lPrompt_;
    QComboBox comboSlot_;
    QCheckBox checkboxLastReader_;
    QPushButton buttonOK_;
    QPushButton buttonCancel_;
};

// Shows the dialog modally for the UI port's SelectCardReader.
SelectCardReaderAnswer ShowCardReaderDialog(QWidget* owner, const SelectCardReaderRequest& request);

} // namespace qo
