#pragma once

#include "app/main_window_state.h"
#include "app/translation_catalogue.h"

#include <QCheckBox>
#include <QDialog>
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

class TQoMemorySession;

// Opens a document address; the desktop's handler unless a test puts its own.
using TDocumentOpener = std::function<void(const QUrl& address)>;

// The program's main window: the clauses page, the renewal page and the options page in one notebook, and a
// status line with a busy indicator. Its state and flows are TqocaMainState's; the window shows them.
class TformqocaMain : public QDialog, public IqocaMainView {
    Q_OBJECT

public:
    explicit TformqocaMain(QWidget* owner = nullptr, TQoMemorySession* session = nullptr);
    ~TformqocaMain() override;

    TQoMemorySession& GetSession() { return *session_; }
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
    bool EditAccessData(std::string& user, std::string& password) override;

protected:
    void FormCreate();
    void FormShow();
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Esc does not close the main window.
    void reject() override {}

private:
    QString Text(std::string_view key) const;
    QWidget& Page(TMainPage page);
    QWidget& AddPage(TMainPage index, const char* name, std::string_view titleKey);
    void BuildClausesPage();
    void BuildRenewCertificatesPage();
    void BuildOptionsPage();
    void BuildStatusBar();
    void ConnectHandlers();

    Translator lang_;
    std::shared_ptr<TQoMemorySession> ownSession_;
    TQoMemorySession* session_;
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

    // The white header of each page, by TMainPage.
    QLabel pageHeaders_[3];

    QWidget Animator_;
    QLabel statuspanelMessage_;
};

} // namespace qo
