#include "ui/main_window.h"

#include "app/command_line.h"
#include "core/messages/ui_port.h"
#include "ui/slot_guard.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QTimer>

namespace qo {

namespace {

constexpr int kClientWidth = 557;
constexpr int kClientHeight = 395;
constexpr int kStatusBarHeight = 20;
constexpr int kAnimatorPaneWidth = 24;
constexpr int kAnimatorSize = 16;
constexpr int kMargin = 12;
constexpr int kButtonWidth = 75;
constexpr int kWideButtonWidth = 160;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 6;
constexpr int kButtonTop = kClientHeight - kStatusBarHeight - kButtonHeight - 10;
constexpr int kCertificateColumnWidth = 410;
constexpr int kExpiryColumnWidth = 80;
// The text beside a clause box.
constexpr int kClauseTextLeft = kMargin + 22;
constexpr int kClauseTextWidth = kClientWidth - kClauseTextLeft - kMargin;

void InitButton(QPushButton& button, QWidget& parent, const char* name, const QRect& geometry) {
    button.setParent(&parent);
    button.setObjectName(QString::fromLatin1(name));
    button.setGeometry(geometry);
    button.setAutoDefault(false);
}

// The button place at the bottom right, counted from the right edge.
QRect BottomRightButton(int fromRight) {
    return {kClientWidth - kMargin - fromRight * kButtonWidth - (fromRight - 1) * kButtonGap, kButtonTop, kButtonWidth,
            kButtonHeight};
}

void InitWrappedLabel(QLabel& label, QWidget& parent, const char* name, const QRect& geometry) {
    label.setParent(&parent);
    label.setObjectName(QString::fromLatin1(name));
    label.setGeometry(geometry);
    label.setWordWrap(true);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

} // namespace

TformqocaMain::TformqocaMain(QWidget* owner, TQoMemorySession* session)
    : TformBase(owner, session), openDocument_([](const QUrl& address) { QDesktopServices::openUrl(address); }) {
    // A single border and no border icons: the window closes through its "Chiudi" buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kClientWidth, kClientHeight);

    Notebook1_.setParent(this);
    Notebook1_.setObjectName(QStringLiteral("Notebook1"));
    Notebook1_.setGeometry(0, 0, kClientWidth, kClientHeight - kStatusBarHeight);
    BuildClausesPage();
    BuildRenewCertificatesPage();
    BuildOptionsPage();
    BuildStatusBar();
}

TformqocaMain::~TformqocaMain() = default;

QString TformqocaMain::Text(std::string_view key) const {
    const std::string_view text = Lang().Text(key);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QWidget& TformqocaMain::Page(TMainPage page) {
    QWidget* const pages[] = {&pageClauses_, &pageRenewCertificates_, &pageOptions_};
    return *pages[page];
}

TMessageHeader& TformqocaMain::Header(TMainPage page) {
    TMessageHeader* const headers[] = {&clausesHeader_, &renewCertificatesHeader_, &optionsHeader_};
    return *headers[page];
}

void TformqocaMain::AddPage(TMainPage page, const char* name) {
    Page(page).setObjectName(QString::fromLatin1(name));
    Notebook1_.addWidget(&Page(page));
    Header(page).setGeometry(0, 0, kClientWidth, TMessageHeader::kHeight);
    // The picture comes once the window is on screen: the icon theme's look-up is the slowest step of building
    // the window, and nothing in the window waits for it.
    QTimer::singleShot(0, this, [this, page] { Header(page).SetIcon(kIconInformation, false); });
}

void TformqocaMain::BuildClausesPage() {
    AddPage(mpClauses, "Clauses");
    QWidget& page = pageClauses_;

    checkBoxClause1_.setParent(&page);
    checkBoxClause1_.setObjectName(QStringLiteral("checkBoxClause1"));
    checkBoxClause1_.setGeometry(kMargin, 62, 18, 18);
    InitWrappedLabel(RzLabel2_, page, "RzLabel2", {kClauseTextLeft, 62, kClauseTextWidth, 44});
    RzLabel2_.setBuddy(&checkBoxClause1_);

    // The link shows the address it opens.
    const QString address = QString::fromStdString(GeneralConditionsAddress()).toHtmlEscaped();
    Label1_.setParent(&page);
    Label1_.setObjectName(QStringLiteral("Label1"));
    Label1_.setGeometry(kClauseTextLeft, 108, kClauseTextWidth, 18);
    Label1_.setTextFormat(Qt::RichText);
    Label1_.setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(address));
    Label1_.setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    Label1_.setCursor(Qt::PointingHandCursor);

    checkBoxClause2_.setParent(&page);
    checkBoxClause2_.setObjectName(QStringLiteral("checkBoxClause2"));
    checkBoxClause2_.setGeometry(kMargin, 136, 18, 18);
    InitWrappedLabel(RzLabel3_, page, "RzLabel3", {kClauseTextLeft, 136, kClauseTextWidth, kButtonTop - 136 - 8});
    RzLabel3_.setBuddy(&checkBoxClause2_);

    InitButton(buttonNext_, page, "buttonNext", BottomRightButton(2));
    buttonNext_.setEnabled(false);
    InitButton(RzButton2_, page, "RzButton2", BottomRightButton(1));
}

void TformqocaMain::BuildRenewCertificatesPage() {
    AddPage(mpRenewCertificates, "RenewCertificates");
    QWidget& page = pageRenewCertificates_;

    InitButton(buttonSelectSmartcard_, page, "buttonSelectSmartcard", {kMargin, 62, kWideButtonWidth, kButtonHeight});
    const int labelLeft = kMargin + kWideButtonWidth + 16;
    const int editLeft = labelLeft + 114;
    labelDeviceCode_.setParent(&page);
    labelDeviceCode_.setGeometry(labelLeft, 66, editLeft - labelLeft - 4, 18);
    labelDeviceCode_.setBuddy(&editDeviceCode_);
    editDeviceCode_.setParent(&page);
    editDeviceCode_.setObjectName(QStringLiteral("editDeviceCode"));
    editDeviceCode_.setGeometry(editLeft, 64, kClientWidth - kMargin - editLeft, 21);
    editDeviceCode_.setReadOnly(true);
    editDeviceCode_.setEnabled(false);

    listviewCertificates_.setParent(&page);
    listviewCertificates_.setObjectName(QStringLiteral("listviewCertificates"));
    listviewCertificates_.setGeometry(kMargin, 96, kClientWidth - 2 * kMargin, 140);
    listviewCertificates_.setColumnCount(2);
    listviewCertificates_.setColumnWidth(0, kCertificateColumnWidth);
    listviewCertificates_.setColumnWidth(1, kExpiryColumnWidth);
    listviewCertificates_.setRootIsDecorated(false);
    listviewCertificates_.setSelectionBehavior(QAbstractItemView::SelectRows);
    listviewCertificates_.setEditTriggers(QAbstractItemView::NoEditTriggers);

    InitButton(buttonRenewCert_, page, "buttonRenewCert", {kMargin, 244, kWideButtonWidth, kButtonHeight});

    // Error texts come from servers and devices too: shown as they stand, never as markup.
    InitWrappedLabel(labelError_, page, "labelError", {kMargin, 276, kClientWidth - 2 * kMargin, kButtonTop - 276 - 4});
    labelError_.setTextFormat(Qt::PlainText);
    labelError_.setFont(QFont(QStringLiteral("Tahoma"), 8));
    QPalette red = labelError_.palette();
    red.setColor(QPalette::WindowText, Qt::red);
    labelError_.setPalette(red);

    InitButton(buttonAuthParams_, page, "buttonAuthParams", {kMargin, kButtonTop, kWideButtonWidth, kButtonHeight});
    InitButton(buttonClose_, page, "buttonClose", BottomRightButton(1));
}

void TformqocaMain::BuildOptionsPage() {
    AddPage(mpOptions, "Options");
    QWidget& page = pageOptions_;
    groupOptions_.setParent(&page);
    groupOptions_.setGeometry(kMargin, 62, kClientWidth - 2 * kMargin, 56);
    radioRenew_.setParent(&groupOptions_);
    radioRenew_.setGeometry(12, 24, 300, 20);
    radioRenew_.setChecked(true);

    InitButton(RzButton7_, page, "RzButton7", BottomRightButton(2));
    InitButton(RzButton5_, page, "RzButton5", BottomRightButton(1));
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
    const auto clauses = GuardSlot(
        [this, &state] { state.checkBoxClause1Click(checkBoxClause1_.isChecked(), checkBoxClause2_.isChecked()); });
    connect(&checkBoxClause1_, &QCheckBox::toggled, this, clauses);
    connect(&checkBoxClause2_, &QCheckBox::toggled, this, clauses);
    connect(&Label1_, &QLabel::linkActivated, this, GuardSlot([&state] { state.Label1Click(); }));
    const std::pair<QPushButton*, void (TqocaMainState::*)()> buttons[] = {
        {&buttonNext_, &TqocaMainState::buttonNextClick},
        {&RzButton2_, &TqocaMainState::RzButton2Click},
        {&buttonSelectSmartcard_, &TqocaMainState::buttonSelectSmartcardClick},
        {&buttonRenewCert_, &TqocaMainState::buttonRenewCertClick},
        {&buttonAuthParams_, &TqocaMainState::buttonAuthParamsClick},
        {&buttonClose_, &TqocaMainState::buttonCloseClick},
        {&RzButton7_, &TqocaMainState::RzButton7Click},
        {&RzButton5_, &TqocaMainState::RzButton5Click},
    };
    for (const auto& [button, handler] : buttons) {
        connect(button, &QPushButton::clicked, this, GuardSlot([&state, handler] { (state.*handler)(); }));
    }
}

void TformqocaMain::FormCreate() {
    TformBase::FormCreate();
    // The texts that have no control of their own name.
    Header(mpClauses).SetTitle(Text("Clauses.Title"));
    Header(mpRenewCertificates).SetTitle(Text("RenewCertificates.Title"));
    Header(mpOptions).SetTitle(Text("Options.Title"));
    labelDeviceCode_.setText(Text("RenewCertificates.DeviceCodeLabel"));
    listviewCertificates_.setHeaderLabels({Text("listviewCertificates.Column0"), Text("listviewCertificates.Column1")});
    groupOptions_.setTitle(Text("Options.Group"));
    radioRenew_.setText(Text("Options.RenewItem"));

    state_ = std::make_unique<TqocaMainState>(*this, GetSession(), RegistrationOfficeMode());
    ConnectHandlers();
    state_->FormCreate();
    setWindowTitle(QString::fromStdString(state_->Caption(windowTitle().toStdString())));
    buttonAuthParams_.setVisible(state_->AuthParamsVisible());
}

void TformqocaMain::FormShow() {
    TformBase::FormShow();
    state_->FormShow();
}

void TformqocaMain::closeEvent(QCloseEvent* event) {
    if (!state_->FormCloseQuery()) {
        event->ignore();
        return;
    }
    TformBase::closeEvent(event);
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

void TformqocaMain::SetDeviceCode(const std::string& text) {
    editDeviceCode_.setText(QString::fromStdString(text));
}

void TformqocaMain::ClearCertificateList() {
    listviewCertificates_.clear();
}

void TformqocaMain::AddCertificateRow(const std::string& caption, const std::string& expiry) {
    const QStringList cells{QString::fromStdString(caption), QString::fromStdString(expiry)};
    listviewCertificates_.addTopLevelItem(std::make_unique<QTreeWidgetItem>(cells).release()); // the list owns it
}

void TformqocaMain::SetRenewalButtonsEnabled(bool enabled) {
    for (QPushButton* button : {&buttonRenewCert_, &buttonClose_, &buttonSelectSmartcard_, &buttonAuthParams_}) {
        button->setEnabled(enabled);
    }
}

void TformqocaMain::CloseWindow() {
    close();
}

void TformqocaMain::OpenDocument(const std::string& address) {
    openDocument_(QUrl(QString::fromStdString(address)));
}

} // namespace qo
