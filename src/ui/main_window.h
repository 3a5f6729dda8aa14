#pragma once

#include "app/main_window_state.h"
#include "ui/busy_indicator.h"
#include "ui/form_base.h"
#include "ui/message_header.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>

#include <functional>
#include <memory>

namespace qo {

// Opens a document address; the desktop's handler unless a test puts its own.
using TDocumentOpener = std::function<void(const QUrl& address)>;

// The program's main window: the clauses page, the renewal page and the options page in one notebook, and a
// status line with a busy indicator. Its state and flows are TqocaMainState's; the window shows them. Made
// through TformBase::Create, whose creation handler builds the state. The renewal and options pages are built
// when first shown or written to: most starts stay on the clauses page, and the renewal page's controls cost
// more to build than the rest of the window.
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
    // The application's override cursor, set once and taken back once; the window takes it back when it goes.
    void SetHourglassCursor(bool hourglass) override;

protected:
    void FormCreate() override;
    void FormShow() override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct RenewCertificatesPage;
    struct OptionsPage;

    QWidget& Page(TMainPage page);
    RenewCertificatesPage& RenewCertificates();
    OptionsPage& Options();
    // Puts a page into the notebook with its header, its title and its controls' captions.
    void AddPage(QWidget& page, TMessageHeader& header, const char* name, std::string_view titleKey);
    void BuildClausesPage();
    void BuildStatusBar();
    void ConnectButton(QPushButton& button, void (TqocaMainState::*handler)());

    std::unique_ptr<TqocaMainState> state_;
    TDocumentOpener openDocument_;

    QStackedWidget Notebook1_;
    QWidget pageClauses_;
    TMessageHeader clausesHeader_{&pageClauses_};
    QCheckBox checkBoxClause1_;
    QLabel RzLabel2_;
    QLabel Label1_;
    QCheckBox checkBoxClause2_;
    QLabel RzLabel3_;
    QPushButton buttonNext_;
    QPushButton RzButton2_;

    std::unique_ptr<RenewCertificatesPage> renewCertificates_;
    std::unique_ptr<OptionsPage> options_;

    TBusyIndicator Animator_;
    QLabel statuspanelMessage_;
    bool hourglass_ = false;
};

} // namespace qo
