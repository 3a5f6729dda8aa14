#pragma once

#include "core/messages/archive_form.h"
#include "ui/busy_indicator.h"
#include "ui/form_base.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>

namespace qo {

// The window in which the user archives a signed document: a login page (centre, desk, password) and a
// properties page (name, type, linked persons and operators, note). Its state and handlers are the archive
// service's (IArchiveForm); the window shows the state's controls, writes what the user types back into
// them and calls the handlers, each in a guarded slot, so a failed call leaves the window open.
class TformQOServiceDossiva : public TformBase, public IArchiveFormView {
    Q_OBJECT

public:
    // The state is borrowed for the life of the window.
    TformQOServiceDossiva(QWidget* owner, TQoMemorySession* session, IArchiveForm& form);
    ~TformQOServiceDossiva() override;

    // IArchiveFormView
    void ShowLogin() override;
    void ShowPage() override;
    void ShowDocument() override;
    void ShowPersons(TArchivePersons list) override;
    void SetBusy(bool busy) override;
    void CloseForm(int modalResult) override { done(modalResult); }
    ISessionForm* OwnerForm() override { return this; }

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    // A tab of linked persons: its list and its two buttons.
    struct TPersonsTab {
        QWidget page;
        QTreeWidget listview;
        QPushButton buttonNuovo;
        QPushButton buttonElimina;
    };

    QWidget* BuildLoginPage();
    QWidget* BuildPropertiesPage();
    void BuildPersonsTab(TPersonsTab& tab, TArchivePersons list, const QString& suffix);
    TPersonsTab& Tab(TArchivePersons list) { return list == TArchivePersons::Subjects ? soggetti_ : operatori_; }
    void editUserPasswordChange();

    IArchiveForm& form_;
    QFrame panelTitle_;
    QLabel labelTitle_;
    TBusyIndicator Animator_;
    QStackedWidget Notebook_;
    // The "Login" page.
    QLabel labelCentro_;
    QLineEdit editCentro_;
    QLabel labelSportello_;
    QLineEdit editSportello_;
    QLabel labelUserPassword_;
    QLineEdit editUserPassword_;
    QCheckBox checkboxPersitValues_;
    QPushButton buttonAccedi_;
    QPushButton buttonCancel_;
    // The "Properties" page.
    QLabel labelNome_;
    QLineEdit editNome_;
    QLabel labelTipo_;
    QComboBox comboTipo_;
    QTabWidget PageControl_;
    TPersonsTab soggetti_;
    TPersonsTab operatori_;
    QLabel labelNote_;
    QPlainTextEdit memoNote_;
    QPushButton buttonArchivia_;
    QPushButton buttonCancelProperties_;
};

// Shows the archive window over the state, for the UI port's ShowArchiveForm; answers its modal result.
int ShowFormQOServiceDossiva(QWidget* owner, TQoMemorySession* session, IArchiveForm& form);

} // namespace qo
