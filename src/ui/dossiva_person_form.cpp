/*
 * Builds the dialog for one linked person's fiscal code and name, and keeps its OK button and the
 * fiscal code's mark in step with what is typed. Both edits upper-case their input through a
 * validator and call editChange on every change. editChange enables OK only when neither text is
 * blank and re-marks the code through CheckTaxCode. done refuses an OK close while the code fails
 * the check. ShowFormQOServiceDossivaAnag copies the texts in before showing and copies them out
 * only after OK.
 */
#include "ui/dossiva_person_form.h"

#include "common/tax_code.h"
#include "common/text_utils.h"
#include "core/messages/ui_port.h"
#include "ui/slot_guard.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QValidator>

namespace qo {

namespace {

// Turns what is typed into upper case, as the edits of the design do.
class TUpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        // Rewriting the text and then answering Acceptable means no input is ever refused: "abc"
        // becomes "ABC".
        input = input.toUpper();
        return Acceptable;
    }
};

constexpr int kEditWidth = 320;

} // namespace

void MarkFieldValid(QLineEdit& edit) {
    // An empty style sheet restores the edit's default look.
    edit.setStyleSheet({});
    edit.setToolTip({});
}

void MarkFieldInvalid(QLineEdit& edit, const QString& hint) {
    edit.setStyleSheet(QStringLiteral("QLineEdit { background-color: #ff0000; color: #ffffff; }"));
    edit.setToolTip(hint);
}

TformQOServiceDossivaAnag::TformQOServiceDossivaAnag(QWidget* owner, TQoMemorySession* session)
    : TformBase(owner, session), labelTitle_(this), labelCodiceFiscale_(this), editCodiceFiscale_(this),
      labelDenominazione_(this), editDenominazione_(this), buttonOK_(this), buttonCancel_(this) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetPosition(TPosition::OwnerFormCenter);

    labelTitle_.setObjectName(QStringLiteral("labelTitle"));
    labelCodiceFiscale_.setObjectName(QStringLiteral("labelCodiceFiscale"));
    labelCodiceFiscale_.setBuddy(&editCodiceFiscale_);
    editCodiceFiscale_.setObjectName(QStringLiteral("editCodiceFiscale"));
    labelDenominazione_.setObjectName(QStringLiteral("labelDenominazione"));
    labelDenominazione_.setBuddy(&editDenominazione_);
    editDenominazione_.setObjectName(QStringLiteral("editDenominazione"));
    for (QLineEdit* edit : {&editCodiceFiscale_, &editDenominazione_}) {
        // The validator is parented to its edit, so the edit deletes it.
        edit->setValidator(new TUpperCaseValidator(edit));
        edit->setMinimumWidth(kEditWidth);
        connect(edit, &QLineEdit::textChanged, this, GuardSlot([this] { editChange(); }));
    }

    buttonOK_.setObjectName(QStringLiteral("buttonOK"));
    buttonOK_.setDefault(true);
    buttonCancel_.setObjectName(QStringLiteral("buttonCancel"));
    buttonCancel_.setAutoDefault(false);
    SetButtonModalResult(buttonOK_, mrOk);
    SetButtonModalResult(buttonCancel_, mrCancel);
    SetCancelButton(&buttonCancel_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(&buttonOK_);
    buttons->addWidget(&buttonCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&labelTitle_);
    layout->addSpacing(6);
    layout->addWidget(&labelCodiceFiscale_);
    layout->addWidget(&editCodiceFiscale_);
    layout->addWidget(&labelDenominazione_);
    layout->addWidget(&editDenominazione_);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TformQOServiceDossivaAnag::FormShow() {
    TformBase::FormShow();
    // Runs once at show, so OK starts disabled when a text the caller passed in is blank, and an
    // invalid prefilled code is marked from the start.
    editChange();
}

void TformQOServiceDossivaAnag::editChange() {
    buttonOK_.setEnabled(!IsBlank(editCodiceFiscale_.text().toStdString()) &&
                         !IsBlank(editDenominazione_.text().toStdString()));
    // The code is checked on every change, even while OK is disabled, so a partly typed code shows
    // red until it passes.
    CheckTaxCode();
}

bool TformQOServiceDossivaAnag::CheckTaxCode() {
    MarkFieldValid(editCodiceFiscale_);
    if (IsValidTaxCode(editCodiceFiscale_.text().toStdString(), QDate::currentDate().year())) {
        return true;
    }
    MarkFieldInvalid(editCodiceFiscale_, LangText("IDS_1"));
    return false;
}

void TformQOServiceDossivaAnag::done(int modalResult) {
    // Returning without calling the base keeps the window open; the code has just been marked, so
    // the user sees why.
    if (modalResult == mrOk && !CheckTaxCode()) {
        return;
    }
    TformBase::done(modalResult);
}

bool ShowFormQOServiceDossivaAnag(QWidget* owner, TQoMemorySession* session, std::string& taxCode, std::string& name) {
    const auto form = TformBase::Create<TformQOServiceDossivaAnag>(owner, session);
    form->editCodiceFiscale().setText(QString::fromStdString(taxCode));
    form->editDenominazione().setText(QString::fromStdString(name));
    if (form->ShowModal() != mrOk) {
        return false;
    }
    // The texts are written back only after an OK close, so on Cancel the caller's strings stay as
    // they were.
    taxCode = form->editCodiceFiscale().text().toStdString();
    name = form->editDenominazione().text().toStdString();
    return true;
}

} // namespace qo
