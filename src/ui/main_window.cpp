/*
 * Builds the main window as a fixed-size notebook of pages above a status line and passes each
 * user action to TqocaMainState, which drives the window back through the IqocaMainView calls. The
 * constructor builds the clauses page and the status line; FormCreate adds the clauses page to the
 * notebook, makes the state and connects the clause controls, so the state exists only from
 * FormCreate on. RenewCertificates and Options build their pages on first use, adding captions and
 * button connections once and returning the same page afterwards. The hourglass flag keeps
 * override-cursor set and restore calls paired.
 */
#include "ui/main_window.h"

#include "app/command_line.h"
#include "core/messages/ui_port.h"
#include "ui/slot_guard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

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
// 395 - 20 - 25 - 10 = 340, the top of the bottom button row on every page.
constexpr int kButtonTop = kClientHeight - kStatusBarHeight - kButtonHeight - 10;
constexpr int kCertificateColumnWidth = 410;
constexpr int kExpiryColumnWidth = 80;
// The text beside a clause box.
constexpr int kClauseTextLeft = kMargin + 22;
// 557 - 34 - 12 = 511.
constexpr int kClauseTextWidth = kClientWidth - kClauseTextLeft - kMargin;

void InitButton(QPushButton& button, QWidget& parent, const char* name, const QRect& geometry) {
    button.setParent(&parent);
    button.setObjectName(QString::fromLatin1(name));
    button.setGeometry(geometry);
    // Not auto-default, so a focused button does not become the one Enter presses.
    button.setAutoDefault(false);
}

// The button place at the bottom right, counted from the right edge.
QRect BottomRightButton(int fromRight) {
    // Example: fromRight 1 gives x = 557 - 12 - 75 = 470; fromRight 2 gives 557 - 12 - 150 - 6 =
    // 389, so the two buttons stand 6 pixels apart.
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

// The renewal page: the device, its certificates, the renewal and the error line.
struct TformqocaMain::RenewCertificatesPage {
    QWidget page;
    TMessageHeader header{&page};
    QPushButton buttonSelectSmartcard;
    QLabel labelDeviceCode;
    QLineEdit editDeviceCode;
    QTreeWidget listviewCertificates;
    QPushButton buttonRenewCert;
    QLabel labelError;
    QPushButton buttonAuthParams;
    QPushButton buttonClose;

    RenewCertificatesPage() {
        InitButton(buttonSelectSmartcard, page, "buttonSelectSmartcard",
                   {kMargin, 62, kWideButtonWidth, kButtonHeight});
        // labelLeft = 12 + 160 + 16 = 188 and editLeft = 302, so the edit is 557 - 12 - 302 = 243
        // wide.
        const int labelLeft = kMargin + kWideButtonWidth + 16;
        const int editLeft = labelLeft + 114;
        labelDeviceCode.setParent(&page);
        labelDeviceCode.setGeometry(labelLeft, 66, editLeft - labelLeft - 4, 18);
        // The label's mnemonic moves the focus to the device code edit.
        labelDeviceCode.setBuddy(&editDeviceCode);
        editDeviceCode.setParent(&page);
        editDeviceCode.setObjectName(QStringLiteral("editDeviceCode"));
        editDeviceCode.setGeometry(editLeft, 64, kClientWidth - kMargin - editLeft, 21);
        editDeviceCode.setReadOnly(true);
        // The code is only shown, never typed: the state writes it through SetDeviceCode.
        editDeviceCode.setEnabled(false);

        listviewCertificates.setParent(&page);
        listviewCertificates.setObjectName(QStringLiteral("listviewCertificates"));
        listviewCertificates.setGeometry(kMargin, 96, kClientWidth - 2 * kMargin, 140);
        listviewCertificates.setColumnCount(2);
        listviewCertificates.setColumnWidth(0, kCertificateColumnWidth);
        listviewCertificates.setColumnWidth(1, kExpiryColumnWidth);
        listviewCertificates.setRootIsDecorated(false);
        listviewCertificates.setSelectionBehavior(QAbstractItemView::SelectRows);
        listviewCertificates.setEditTriggers(QAbstractItemView::NoEditTriggers);

        InitButton(buttonRenewCert, page, "buttonRenewCert", {kMargin, 244, kWideButtonWidth, kButtonHeight});

        // Error texts come from servers and devices too: shown as they stand, never as markup.
        InitWrappedLabel(labelError, page, "labelError",
                         {kMargin, 276, kClientWidth - 2 * kMargin, kButtonTop - 276 - 4});
        labelError.setTextFormat(Qt::PlainText);
        labelError.setFont(QFont(QStringLiteral("Tahoma"), 8));
        // Only the palette's text colour changes, so the error line is red and keeps the page
        // background.
        QPalette red = labelError.palette();
        red.setColor(QPalette::WindowText, Qt::red);
        labelError.setPalette(red);

        // Bottom left, on the same row as the Close button at the bottom right.
        InitButton(buttonAuthParams, page, "buttonAuthParams", {kMargin, kButtonTop, kWideButtonWidth, kButtonHeight});
        InitButton(buttonClose, page, "buttonClose", BottomRightButton(1));
    }
};

// The options page: what the program is to do.
struct TformqocaMain::OptionsPage {
    QWidget page;
    TMessageHeader header{&page};
    QGroupBox groupOptions;
    QRadioButton radioRenew;
    QPushButton RzButton7;
    QPushButton RzButton5;

    OptionsPage() {
        groupOptions.setParent(&page);
        groupOptions.setGeometry(kMargin, 62, kClientWidth - 2 * kMargin, 56);
        radioRenew.setParent(&groupOptions);
        radioRenew.setGeometry(12, 24, 300, 20);
        // The only choice in the group, so it starts checked.
        radioRenew.setChecked(true);

        InitButton(RzButton7, page, "RzButton7", BottomRightButton(2));
        InitButton(RzButton5, page, "RzButton5", BottomRightButton(1));
    }
};

TformqocaMain::TformqocaMain(QWidget* owner, TQoMemorySession* session)
    : TformBase(owner, session), openDocument_([](const QUrl& address) { QDesktopServices::openUrl(address); }) {
    // A single border and no border icons: the window closes through its "Chiudi" buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kClientWidth, kClientHeight);

    Notebook1_.setParent(this);
    Notebook1_.setObjectName(QStringLiteral("Notebook1"));
    // The notebook covers the whole window but the 20-pixel status line below it.
    Notebook1_.setGeometry(0, 0, kClientWidth, kClientHeight - kStatusBarHeight);
    BuildClausesPage();
    BuildStatusBar();
}

TformqocaMain::~TformqocaMain() {
    // Gives back the override cursor if the window goes while the hourglass is still set;
    // otherwise the call does nothing.
    SetHourglassCursor(false);
}

// Asking for the renewal or options page builds it on first use; mpClauses and any other value
// give the clauses page.
QWidget& TformqocaMain::Page(TMainPage page) {
    switch (page) {
    case mpRenewCertificates:
        return RenewCertificates().page;
    case mpOptions:
        return Options().page;
    case mpClauses:
        break;
    }
    return pageClauses_;
}

void TformqocaMain::AddPage(QWidget& page, TMessageHeader& header, const char* name, std::string_view titleKey) {
    page.setObjectName(QString::fromLatin1(name));
    Notebook1_.addWidget(&page);
    header.setGeometry(0, 0, kClientWidth, TMessageHeader::kHeight);
    header.SetTitle(LangText(titleKey));
    // The base form's creation handler gave captions only to the controls under the window at that moment: a page
    // takes its own when it joins the notebook, whichever page that is and whenever it comes.
    ApplyControlCaptions(page);
    // The picture comes a moment later, once the window is on screen: the icon theme's look-up is the slowest
    // step of building the window, and nothing in the window waits for it.
    QTimer::singleShot(0, &header, [&header] { header.SetIcon(kIconInformation, false); });
}

void TformqocaMain::ConnectButton(QPushButton& button, void (TqocaMainState::*handler)()) {
    // The state is looked up when the button is clicked, not when the connection is made.
    connect(&button, &QPushButton::clicked, this, GuardSlot([this, handler] { (State().*handler)(); }));
}

void TformqocaMain::BuildClausesPage() {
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
    // The escaped address is both the link's target and its text, since %1 is used twice.
    Label1_.setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(address));
    // The label does not open the link itself: linkActivated goes to the state's Label1Click,
    // which FormCreate connects.
    Label1_.setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    Label1_.setCursor(Qt::PointingHandCursor);

    checkBoxClause2_.setParent(&page);
    checkBoxClause2_.setObjectName(QStringLiteral("checkBoxClause2"));
    checkBoxClause2_.setGeometry(kMargin, 136, 18, 18);
    // The second clause text fills the page down to 8 pixels above the button row: 340 - 136 - 8 =
    // 196 high.
    InitWrappedLabel(RzLabel3_, page, "RzLabel3", {kClauseTextLeft, 136, kClauseTextWidth, kButtonTop - 136 - 8});
    RzLabel3_.setBuddy(&checkBoxClause2_);

    InitButton(buttonNext_, page, "buttonNext", BottomRightButton(2));
    // Next stays disabled until the state calls SetNextEnabled.
    buttonNext_.setEnabled(false);
    InitButton(RzButton2_, page, "RzButton2", BottomRightButton(1));
}

TformqocaMain::RenewCertificatesPage& TformqocaMain::RenewCertificates() {
    if (renewCertificates_) {
        return *renewCertificates_;
    }
    // Built only on the first call; later calls return the same page without a second set of
    // connections.
    renewCertificates_ = std::make_unique<RenewCertificatesPage>();
    RenewCertificatesPage& page = *renewCertificates_;
    AddPage(page.page, page.header, "RenewCertificates", "RenewCertificates.Title");
    page.labelDeviceCode.setText(LangText("RenewCertificates.DeviceCodeLabel"));
    page.listviewCertificates.setHeaderLabels(
        {LangText("listviewCertificates.Column0"), LangText("listviewCertificates.Column1")});
    // What the state holds already shows from the start.
    page.labelError.setText(QString::fromStdString(State().ErrorText()));
    // The authentication button's visibility is taken from the state when the page is built.
    page.buttonAuthParams.setVisible(State().AuthParamsVisible());
    ConnectButton(page.buttonSelectSmartcard, &TqocaMainState::buttonSelectSmartcardClick);
    ConnectButton(page.buttonRenewCert, &TqocaMainState::buttonRenewCertClick);
    ConnectButton(page.buttonAuthParams, &TqocaMainState::buttonAuthParamsClick);
    ConnectButton(page.buttonClose, &TqocaMainState::buttonCloseClick);
    return page;
}

TformqocaMain::OptionsPage& TformqocaMain::Options() {
    if (options_) {
        return *options_;
    }
    options_ = std::make_unique<OptionsPage>();
    OptionsPage& page = *options_;
    AddPage(page.page, page.header, "Options", "Options.Title");
    page.groupOptions.setTitle(LangText("Options.Group"));
    page.radioRenew.setText(LangText("Options.RenewItem"));
    ConnectButton(page.RzButton7, &TqocaMainState::RzButton7Click);
    ConnectButton(page.RzButton5, &TqocaMainState::RzButton5Click);
    return page;
}

void TformqocaMain::BuildStatusBar() {
    const int top = kClientHeight - kStatusBarHeight;
    Animator_.setParent(this);
    Animator_.setObjectName(QStringLiteral("Animator"));
    // Centres the 16-pixel indicator in the 24-pixel pane: x = (24 - 16) / 2 = 4, y = 375 + 2 =
    // 377.
    Animator_.setGeometry((kAnimatorPaneWidth - kAnimatorSize) / 2, top + (kStatusBarHeight - kAnimatorSize) / 2,
                          kAnimatorSize, kAnimatorSize);
    // Hidden until ShowStatusText is asked to start it.
    Animator_.hide();
    statuspanelMessage_.setParent(this);
    statuspanelMessage_.setObjectName(QStringLiteral("statuspanelMessage"));
    statuspanelMessage_.setGeometry(kAnimatorPaneWidth, top, kClientWidth - kAnimatorPaneWidth, kStatusBarHeight);
    statuspanelMessage_.setTextFormat(Qt::PlainText);
    statuspanelMessage_.setFrameShape(QFrame::Panel);
    statuspanelMessage_.setFrameShadow(QFrame::Sunken);
}

void TformqocaMain::FormCreate() {
    TformBase::FormCreate();
    // pageClauses_ has no parent until it joins the notebook here, so AddPage gives its controls
    // their captions after the base form's creation handler.
    AddPage(pageClauses_, clausesHeader_, "Clauses", "Clauses.Title");

    // The state is made after the clauses page joins the notebook and before any connection that
    // reaches it.
    state_ = std::make_unique<TqocaMainState>(*this, GetSession(), RegistrationOfficeMode());
    const auto clauses =
        GuardSlot([this] { State().checkBoxClause1Click(checkBoxClause1_.isChecked(), checkBoxClause2_.isChecked()); });
    connect(&checkBoxClause1_, &QCheckBox::toggled, this, clauses);
    connect(&checkBoxClause2_, &QCheckBox::toggled, this, clauses);
    connect(&Label1_, &QLabel::linkActivated, this, GuardSlot([this] { State().Label1Click(); }));
    ConnectButton(buttonNext_, &TqocaMainState::buttonNextClick);
    ConnectButton(RzButton2_, &TqocaMainState::RzButton2Click);
    // The state's own creation step runs only after all the clauses page's controls are connected.
    state_->FormCreate();
    // The state builds the caption from the title the window holds after the base form's creation.
    setWindowTitle(QString::fromStdString(state_->Caption(windowTitle().toStdString())));
}

void TformqocaMain::FormShow() {
    TformBase::FormShow();
    state_->FormShow();
}

void TformqocaMain::closeEvent(QCloseEvent* event) {
    // The state decides whether the window may close; a refusal keeps it open.
    if (!state_->FormCloseQuery()) {
        event->ignore();
        return;
    }
    TformBase::closeEvent(event);
}

void TformqocaMain::SelectPage(TMainPage page) {
    // Selecting the renewal or options page builds it first if needed.
    Notebook1_.setCurrentWidget(&Page(page));
}

void TformqocaMain::SetNextEnabled(bool enabled) {
    buttonNext_.setEnabled(enabled);
}

void TformqocaMain::SetErrorText(const std::string& text) {
    // A page not built yet takes the state's text when it is.
    if (renewCertificates_) {
        renewCertificates_->labelError.setText(QString::fromStdString(text));
    }
}

void TformqocaMain::ShowStatusText(const std::string& text, bool startAnimator) {
    // Painting at once makes the window and the new text appear even while the caller keeps the
    // event loop busy.
    repaint();
    if (startAnimator) {
        Animator_.show();
    }
    statuspanelMessage_.setText(QString::fromStdString(text));
    statuspanelMessage_.repaint();
}

void TformqocaMain::ClearStatusText(bool stopAnimator) {
    // The text is always cleared; the indicator is hidden only on request.
    statuspanelMessage_.clear();
    if (stopAnimator) {
        Animator_.hide();
    }
}

void TformqocaMain::SetDeviceCode(const std::string& text) {
    // Writing to the renewal page builds it if it is not built yet.
    RenewCertificates().editDeviceCode.setText(QString::fromStdString(text));
}

void TformqocaMain::ClearCertificateList() {
    RenewCertificates().listviewCertificates.clear();
}

void TformqocaMain::AddCertificateRow(const std::string& caption, const std::string& expiry) {
    const QStringList cells{QString::fromStdString(caption), QString::fromStdString(expiry)};
    // The list owns the row.
    RenewCertificates().listviewCertificates.addTopLevelItem(std::make_unique<QTreeWidgetItem>(cells).release());
}

void TformqocaMain::SetRenewalButtonsEnabled(bool enabled) {
    RenewCertificatesPage& page = RenewCertificates();
    // All four renewal buttons are switched together.
    for (QPushButton* button :
         {&page.buttonRenewCert, &page.buttonClose, &page.buttonSelectSmartcard, &page.buttonAuthParams}) {
        button->setEnabled(enabled);
    }
}

void TformqocaMain::SetHourglassCursor(bool hourglass) {
    // A repeated request with the same value does nothing, so the cursor is set at most once
    // before each restore.
    if (hourglass == hourglass_) {
        return;
    }
    hourglass_ = hourglass;
    if (hourglass) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void TformqocaMain::CloseWindow() {
    // Goes through closeEvent, so the state's close query can still keep the window open.
    close();
}

void TformqocaMain::OpenDocument(const std::string& address) {
    // Goes through the opener, which the default or SetDocumentOpener sets.
    openDocument_(QUrl(QString::fromStdString(address)));
}

} // namespace qo
