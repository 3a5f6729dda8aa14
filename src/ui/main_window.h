#pragma once

#include "app/main_window_state.h"
#include "ui/busy_indicator.h"
#include "ui/form_base.h"
#include "ui/message_header.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QUrl>

#include <functional>
#include <memory>

namespace qo {

// Opens a document address; the desktop's handler unless a test puts its own.
using TDocumentOpener = std::function<void(const QUrl& address)>;

// The program's main window: the clauses page, the renewal page and the options page in one notebook, and a
// status line with a busy indicator. Its state and flows are TqocaMainState's; the window shows them. Made
// through TformBase::Create, whose creation handler builds the state.
class TformqocaMain : public TformBase, public IqocaMainView {
    Q_OBJECT

public:
    explicit TformqocaMain(QWidget* owner = nullptr, TQoMemorySession* session = nullptr);
    ~TformqocaMain() override;

    TqocaMainState& State() { return *state_; }
    void SetDocumentOpener(TDocumentOpener opener) { openDocument_ = std::move(opener); }

    // IqocaMainView
    void SelectPage(TMainPage page) override;
    void SetNextEnabled(bool enabled) override;
    void SetErrorText(const std::string& text) override;
    void ShowStatusText(const std::string& text, bool startAnimator) override;
    void ClearStatusText(bool stopAnimator) override;
    void CloseWindow() override;
    void OpenDocument(const std::string& address) override;
    ISessionForm* OwnerForm() override { return this; }
    void SetDeviceCode(const std::string& text) override;
    void ClearCertificateList() override;
    void AddCertificateRow(const std::string& caption, const std::string& expiry) override;
    void SetRenewalButtonsEnabled(bool enabled) override;

protected:
    void FormCreate() override;
    void FormShow() override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString Text(std::string_view key) const;
    QWidget& Page(TMainPage page);
    TMessageHeader& Header(TMainPage page);
    void AddPage(TMainPage page, const char* name);
    void BuildClausesPage();
    void BuildRenewCertificatesPage();
    void BuildOptionsPage();
    void BuildStatusBar();
    void ConnectHandlers();

    std::unique_ptr<TqocaMainState> state_;
    TDocumentOpener openDocument_;

    QStackedWidget Notebook1_;
    QWidget pageClauses_;
    QCheckBox checkBoxClause1_;
    QLabel RzLabel2_;
    QLabel Label1_;
    QCheckBox checkBoxClause2_;
    QLabel RzLabel3_;
    QPushButton buttonNext_;
    QPushButton RzButton2_;

    QWidget pageRenewCertificates_;
    QPushButton buttonSelectSmartcard_;
    QLabel labelDeviceCode_;
    QLineEdit editDeviceCode_;
    QTreeWidget listviewCertificates_;
    QPushButton buttonRenewCert_;
    QLabel labelError_;
    QPushButton buttonAuthParams_;
    QPushButton buttonClose_;

    QWidget pageOptions_;
    QGroupBox groupOptions_;
    QRadioButton radioRenew_;
    QPushButton RzButton7_;
    QPushButton RzButton5_;

    // The white header of each page.
    TMessageHeader clausesHeader_{&pageClauses_};
    TMessageHeader renewCertificatesHeader_{&pageRenewCertificates_};
    TMessageHeader optionsHeader_{&pageOptions_};

    TBusyIndicator Animator_;
    QLabel statuspanelMessage_;
};

} // namespace qo
