#include "ui/main_window.h"

#include "app/command_line.h"
#include "app/session.h"
#include "app/session_language.h"
#include "ui/user_authentication_params.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHeaderView>
#include <QShowEvent>

namespace qo {

namespace {

constexpr int kClientWidth = 557;
constexpr int kClientHeight = 395;
constexpr int kStatusBarHeight = 20;
constexpr int kAnimatorPaneWidth = 24;
constexpr int kAnimatorSize = 16;
constexpr int kHeaderHeight = 49;
constexpr int kMargin = 12;
constexpr int kButtonWidth = 75;
constexpr int kWideButtonWidth = 160;
constexpr int kButtonHeight = 25;
constexpr int kButtonTop = kClientHeight - kStatusBarHeight - kButtonHeight - 10;
constexpr int kCertificateColumnWidth = 410;
constexpr int kExpiryColumnWidth = 80;

constexpr int mrCancel = 2;

void InitButton(QPushButton& button, QWidget& parent, const char* name, const QRect& geometry) {
    button.setParent(&parent);
    button.setObjectName(QString::fromLatin1(name));
    button.setGeometry(geometry);
    button.setAutoDefault(false);
}

QRect RightButton(int fromRight) {
    return {kClientWidth - kMargin - fromRight * kButtonWidth - (fromRight - 1) * 6, kButtonTop, kButtonWidth,
            kButtonHeight};
}

} // namespace

TformqocaMain::TformqocaMain(QWidget* owner, TQoMemorySession* session)
    : QDialog(owner), lang_("TformqocaMain"), ownSession_(session ? nullptr : TQoMemorySession::Create()),
      session_(session ? session : ownSession_.get()),
      openDocument_([](const QUrl& address) { QDesktopServices::openUrl(address); }) {
    setObjectName(QStringLiteral("formqocaMain"));
    // A single border and no border icons: the window closes through its "Chiudi" buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kClientWidth, kClientHeight);
    SetLanguageFromSession(*session_, lang_);
    setWindowTitle(Text("Caption"));

    Notebook1_.setParent(this);
    Notebook1_.setObjectName(QStringLiteral("Notebook1"));
    Notebook1_.setGeometry(0, 0, kClientWidth, kClientHeight - kStatusBarHeight);
    BuildClausesPage();
    BuildRenewCertificatesPage();
    BuildOptionsPage();
    BuildStatusBar();

    state_ = std::make_unique<TqocaMainState>(*this, *session_, RegistrationOfficeMode());
    ConnectHandlers();
    FormCreate();
}

TformqocaMain::~TformqocaMain() = default;

QString TformqocaMain::Text(std::string_view key) const {
    const std::string_view text = lang_.Text(key);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QWidget& TformqocaMain::AddPage(TMainPage index, const char* name, std::string_view titleKey) {
    QWidget& page = Page(index);
    page.setObjectName(QString::fromLatin1(name));
    Notebook1_.addWidget(&page);
    QLabel& header = pageHeaders_[index];
    header.setParent(&page);
    header.setGeometry(0, 0, kClientWidth, kHeaderHeight);
    header.setAutoFillBackground(true);
    header.setStyleSheet(QStringLiteral("background: white; font-weight: bold; padding-left: 12px;"));
    header.setTextFormat(Qt::PlainText);
    header.setText(Text(titleKey));
    return page;
}

void TformqocaMain::BuildClausesPage() {
    QWidget& page = AddPage(mpClauses, "Clauses", "Clauses.Title");
    const int textLeft = kMargin + 22;
    const int textWidth = kClientWidth - textLeft - kMargin;

    checkBoxClause1_.setParent(&page);
    checkBoxClause1_.setObjectName(QStringLiteral("checkBoxClause1"));
    checkBoxClause1_.setGeometry(kMargin, 62, 18, 18);
    RzLabel2_.setParent(&page);
    RzLabel2_.setObjectName(QStringLiteral("RzLabel2"));
    RzLabel2_.setWordWrap(true);
    RzLabel2_.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    RzLabel2_.setGeometry(textLeft, 62, textWidth, 44);
    RzLabel2_.setText(Text("RzLabel2.Caption"));
    RzLabel2_.setBuddy(&checkBoxClause1_);

    // The link shows the address it opens.
    const QString address = QString::fromStdString(GeneralConditionsAddress());
    Label1_.setParent(&page);
    Label1_.setObjectName(QStringLiteral("Label1"));
    Label1_.setGeometry(textLeft, 108, textWidth, 18);
    Label1_.setTextFormat(Qt::RichText);
    Label1_.setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(address.toHtmlEscaped(), address.toHtmlEscaped()));
    Label1_.setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    Label1_.setCursor(Qt::PointingHandCursor);

    checkBoxClause2_.setParent(&page);
    checkBoxClause2_.setObjectName(QStringLiteral("checkBoxClause2"));
    checkBoxClause2_.setGeometry(kMargin, 136, 18, 18);
    RzLabel3_.setParent(&page);
    RzLabel3_.setObjectName(QStringLiteral("RzLabel3"));
    RzLabel3_.setWordWrap(true);
    RzLabel3_.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    RzLabel3_.setGeometry(textLeft, 136, textWidth, kButtonTop - 136 - 8);
    RzLabel3_.setText(Text("RzLabel3.Caption"));
    RzLabel3_.setBuddy(&checkBoxClause2_);

    InitButton(buttonNext_, page, "buttonNext", RightButton(2));
    buttonNext_.setText(Text("buttonNext.Caption"));
    buttonNext_.setEnabled(false);
    InitButton(RzButton2_, page, "RzButton2", RightButton(1));
    RzButton2_.setText(Text("RzButton2.Caption"));
}

void TformqocaMain::BuildRenewCertificatesPage() {
    QWidget& page = AddPage(mpRenewCertificates, "RenewCertificates", "RenewCertificates.Title");

    InitButton(buttonSelectSmartcard_, page, "buttonSelectSmartcard", {kMargin, 62, kWideButtonWidth, kButtonHeight});
    buttonSelectSmartcard_.setText(Text("buttonSelectSmartcard.Caption"));
    labelDeviceCode_.setParent(&page);
    labelDeviceCode_.setGeometry(kMargin + kWideButtonWidth + 16, 66, 110, 18);
    labelDeviceCode_.setText(Text("RenewCertificates.DeviceCodeLabel"));
    editDeviceCode_.setParent(&page);
    editDeviceCode_.setObjectName(QStringLiteral("editDeviceCode"));
    editDeviceCode_.setGeometry(kMargin + kWideButtonWidth + 130, 64,
                                kClientWidth - kMargin - (kMargin + kWideButtonWidth + 130), 21);
    editDeviceCode_.setReadOnly(true);
    editDeviceCode_.setEnabled(false);

    listviewCertificates_.setParent(&page);
    listviewCertificates_.setObjectName(QStringLiteral("listviewCertificates"));
    listviewCertificates_.setGeometry(kMargin, 96, kClientWidth - 2 * kMargin, 140);
    listviewCertificates_.setColumnCount(2);
    listviewCertificates_.setHeaderLabels({Text("listviewCertificates.Column0"), Text("listviewCertificates.Column1")});
    listviewCertificates_.setColumnWidth(0, kCertificateColumnWidth);
    listviewCertificates_.setColumnWidth(1, kExpiryColumnWidth);
    listviewCertificates_.setRootIsDecorated(false);
    listviewCertificates_.setSelectionBehavior(QAbstractItemView::SelectRows);
    listviewCertificates_.setEditTriggers(QAbstractItemView::NoEditTriggers);

    InitButton(buttonRenewCert_, page, "buttonRenewCert", {kMargin, 244, kWideButtonWidth, kButtonHeight});
    buttonRenewCert_.setText(Text("buttonRenewCert.Caption"));

    // Error texts come from servers and devices too: shown as they are, never as markup.
    labelError_.setParent(&page);
    labelError_.setObjectName(QStringLiteral("labelError"));
    labelError_.setGeometry(kMargin, 276, kClientWidth - 2 * kMargin, kButtonTop - 276 - 4);
    labelError_.setTextFormat(Qt::PlainText);
    labelError_.setWordWrap(true);
    labelError_.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    labelError_.setFont(QFont(QStringLiteral("Tahoma"), 8));
    labelError_.setStyleSheet(QStringLiteral("color: red;"));

    InitButton(buttonAuthParams_, page, "buttonAuthParams", {kMargin, kButtonTop, kWideButtonWidth, kButtonHeight});
    buttonAuthParams_.setText(Text("buttonAuthParams.Caption"));
    InitButton(buttonClose_, page, "buttonClose", RightButton(1));
    buttonClose_.setText(Text("buttonClose.Caption"));
}

void TformqocaMain::BuildOptionsPage() {
    QWidget& page = AddPage(mpOptions, "Options", "Options.Title");
    groupOptions_.setParent(&page);
    groupOptions_.setTitle(Text("Options.Group"));
    groupOptions_.setGeometry(kMargin, 62, kClientWidth - 2 * kMargin, 56);
    radioRenew_.setParent(&groupOptions_);
    radioRenew_.setText(Text("Options.RenewItem"));
    radioRenew_.setGeometry(12, 24, 300, 20);
    radioRenew_.setChecked(true);

    InitButton(RzButton7_, page, "RzButton7", RightButton(2));
    RzButton7_.setText(Text("RzButton7.Caption"));
    InitButton(RzButton5_, page, "RzButton5", RightButton(1));
    RzButton5_.setText(Text("RzButton5.Caption"));
}

void TformqocaMain::BuildStatusBar() {
    const int top = kClientHeight - kStatusBarHeight;
    Animator_.setParent(this);
    Animator_.setObjectName(QStringLiteral("Animator"));
    Animator_.setGeometry((kAnimatorPaneWidth - kAnimatorSize) / 2, top + (kStatusBarHeight - kAnimatorSize) / 2,
                          kAnimatorSize, kAnimatorSize);
    Animator_.hide();
    statuspanelMessage_.setParent(this);
    statuspanelMessage_.setObjectName(QStringLiteral("statuspanelMessage"));
    statuspanelMessage_.setGeometry(kAnimatorPaneWidth, top, kClientWidth - kAnimatorPaneWidth, kStatusBarHeight);
    statuspanelMessage_.setTextFormat(Qt::PlainText);
    statuspanelMessage_.setFrameShape(QFrame::Panel);
    statuspanelMessage_.setFrameShadow(QFrame::Sunken);
}

void TformqocaMain::ConnectHandlers() {
    TqocaMainState& state = *state_;
    const auto clauses = [this] {
        state_->checkBoxClause1Click(checkBoxClause1_.isChecked(), checkBoxClause2_.isChecked());
    };
    connect(&checkBoxClause1_, &QCheckBox::toggled, this, clauses);
    connect(&checkBoxClause2_, &QCheckBox::toggled, this, clauses);
    connect(&buttonNext_, &QPushButton::clicked, this, [&state] { state.buttonNextClick(); });
    connect(&RzButton2_, &QPushButton::clicked, this, [&state] { state.RzButton2Click(); });
    connect(&Label1_, &QLabel::linkActivated, this, [&state] { state.Label1Click(); });
    connect(&buttonSelectSmartcard_, &QPushButton::clicked, this, [&state] { state.buttonSelectSmartcardClick(); });
    connect(&buttonRenewCert_, &QPushButton::clicked, this, [&state] { state.buttonRenewCertClick(); });
    connect(&buttonAuthParams_, &QPushButton::clicked, this, [&state] { state.buttonAuthParamsClick(); });
    connect(&buttonClose_, &QPushButton::clicked, this, [&state] { state.buttonCloseClick(); });
    connect(&RzButton7_, &QPushButton::clicked, this, [&state] { state.RzButton7Click(); });
    connect(&RzButton5_, &QPushButton::clicked, this, [&state] { state.RzButton5Click(); });
}

void TformqocaMain::FormCreate() {
    state_->FormCreate();
    setWindowTitle(QString::fromStdString(state_->Caption(windowTitle().toStdString())));
    buttonAuthParams_.setVisible(state_->AuthParamsVisible());
}

void TformqocaMain::FormShow() {
    state_->FormShow();
}

void TformqocaMain::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        FormShow();
    }
}

void TformqocaMain::closeEvent(QCloseEvent* event) {
    if (!state_->FormCloseQuery()) {
        event->ignore();
        return;
    }
    done(mrCancel);
    event->accept();
}

QWidget& TformqocaMain::Page(TMainPage page) {
    QWidget* const pages[] = {&pageClauses_, &pageRenewCertificates_, &pageOptions_};
    return *pages[page];
}

void TformqocaMain::SelectPage(TMainPage page) {
    Notebook1_.setCurrentWidget(&Page(page));
}

void TformqocaMain::SetNextEnabled(bool enabled) {
    buttonNext_.setEnabled(enabled);
}

void TformqocaMain::SetErrorText(const std::string& text) {
    labelError_.setText(QString::fromStdString(text));
}

void TformqocaMain::ShowStatusText(const std::string& text, bool startAnimator) {
    repaint();
    if (startAnimator) {
        Animator_.show();
    }
    statuspanelMessage_.setText(QString::fromStdString(text));
    statuspanelMessage_.repaint();
}

void TformqocaMain::ClearStatusText(bool stopAnimator) {
    statuspanelMessage_.clear();
    if (stopAnimator) {
        Animator_.hide();
    }
}

void TformqocaMain::CloseWindow() {
    close();
}

void TformqocaMain::OpenDocument(const std::string& address) {
    openDocument_(QUrl(QString::fromStdString(address)));
}

bool TformqocaMain::EditAccessData(std::string& user, std::string& password) {
    return qo::EditAccessData(this, session_, user, password);
}

} // namespace qo
