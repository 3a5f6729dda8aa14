#pragma once

#include "ui/form_base.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

namespace qo {

// Marks an edit as holding a valid value: the window's colour, no hint.
void MarkFieldValid(QLineEdit& edit);
// Marks an edit as holding an invalid value: a red background and the hint shown with it.
void MarkFieldInvalid(QLineEdit& edit, const QString& hint);

// The small window in which the user edits one person linked to an archived document: fiscal code and name,
// both turned to upper case as typed. OK needs both and a fiscal code that passes the formal check.
class TformQOServiceDossivaAnag : public TformBase {
    Q_OBJECT

public:
    explicit TformQOServiceDossivaAnag(QWidget* owner = nullptr, TQoMemorySession* session = nullptr);

    QLineEdit& editCodiceFiscale() { return editCodiceFiscale_; }
    QLineEdit& editDenominazione() { return editDenominazione_; }

    // Marks the fiscal code valid, then checks it with the current year; an invalid code is marked so and
    // the answer is false.
    bool CheckTaxCode();

    // A close with OK happens only while the fiscal code passes CheckTaxCode.
    void done(int modalResult) override;

protected:
    void FormShow() override;

private:
    // The change handler of both edits.
    void editChange();

    QLabel labelTitle_;
    QLabel labelCodiceFiscale_;
    QLineEdit editCodiceFiscale_;
    QLabel labelDenominazione_;
    QLineEdit editDenominazione_;
    QPushButton buttonOK_;
    QPushButton buttonCancel_;
};

// Shows the person dialog filled with the two texts, for the UI port's ShowPersonDialog. On OK the texts come
// back as they stand and the answer is true; otherwise both stay as they were.
bool ShowFormQOServiceDossivaAnag(QWidget* owner, TQoMemorySession* session, std::string& taxCode, std::string& name);

} // namespace qo
