/*
 * Builds the archive window from a title strip and two stacked pages, and keeps its widgets in
 * step with the archive service's state object. Each page builder wires its edits and buttons so
 * that user input is copied into form_.Controls() and the service's handlers run inside GuardSlot.
 * FormCreate sets the translated tab captions and column headers, then registers the window as the
 * service's view. From then on the service refreshes the window through ShowLogin, ShowPage,
 * ShowDocument, ShowPersons and SetBusy. Those refreshes block the widgets' signals so the values
 * they set are not echoed back into the state. The destructor clears the view registration.
 */
#include "ui/dossiva_form.h"

#include "common/secure_wipe.h"
#include "core/messages/ui_port.h"
#include "services/transport/service_text.h"
#include "ui/slot_guard.h"
#include "ui/window_helpers.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextDocument>
#include <QVBoxLayout>

namespace qo {

namespace {

constexpr int kEditWidth = 260;
// The type list is as wide as this whatever its profiles' descriptions: longer items are elided, and their
// whole text is their tooltip.
constexpr int kTipoWidth = 400;

// fromStdString reads the bytes as UTF-8.
QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Puts the text into the edit unless it already holds it, so the caret of a user who types stays put.
void SetEditText(QLineEdit& edit, const std::string& text) {
    // Blocking the edit's signals keeps this refresh from running the change handlers, which would
    // copy the same value back into the state and call the service again.
    const QString value = Text(text);
    if (edit.text() != value) {
        const QSignalBlocker block(edit);
        edit.setText(value);
    }
}

QHBoxLayout* ButtonRow(QPushButton& first, QPushButton& second) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(&first);
    row->addWidget(&second);
    return row;
}

// The page of the stacked widget that counts for its size: the shown one; the others take no room.
void SizeToCurrentPage(QStackedWidget& pages) {
    for (int i = 0; i < pages.count(); ++i) {
        // For example, with two pages and the login page current, page 0 gets Preferred and page 1
        // gets Ignored, so only the login page's size hint counts.
        const QSizePolicy::Policy policy = i == pages.currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        pages.widget(i)->setSizePolicy(policy, policy);
    }
    // adjustSize recomputes the stack's size from the shown page only, so after a switch the stack
    // shrinks or grows to fit the new page.
    pages.adjustSize();
}

} // namespace

TformQOServiceDossiva::TformQOServiceDossiva(QWidget* owner, TQoMemorySession* session, IArchiveForm& form)
    : TformBase(owner, session), form_(form) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    panelTitle_.setObjectName(QStringLiteral("panelTitle"));
    panelTitle_.setAutoFillBackground(true);
    QPalette white = panelTitle_.palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    panelTitle_.setPalette(white);
    labelTitle_.setObjectName(QStringLiteral("labelTitle"));
    QFont bold = labelTitle_.font();
    bold.setBold(true);
    labelTitle_.setFont(bold);
    Animator_.setObjectName(QStringLiteral("Animator"));
    // Its room stays while it is hidden, so the title keeps its height and the fields stay put.
    QSizePolicy animatorPolicy = Animator_.sizePolicy();
    animatorPolicy.setRetainSizeWhenHidden(true);
    Animator_.setSizePolicy(animatorPolicy);
    Animator_.hide();
    // The layout is given the panel as its parent, so the panel owns it; the same holds for every
    // layout created with a widget argument below.
    auto* title = new QHBoxLayout(&panelTitle_);
    title->setContentsMargins(12, 14, 12, 14);
    title->addWidget(&labelTitle_);
    title->addStretch();
    title->addWidget(&Animator_);

    // Index 0 is the login page and index 1 the properties page; ShowPage depends on this order.
    Notebook_.setObjectName(QStringLiteral("Notebook"));
    Notebook_.addWidget(BuildLoginPage());
    Notebook_.addWidget(BuildPropertiesPage());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(&panelTitle_);
    layout->addWidget(&Notebook_);
    // With SetFixedSize the window always takes its layout's size hint, which is why ShowPage can
    // resize it through adjustSize on each page change.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

TformQOServiceDossiva::~TformQOServiceDossiva() {
    // Clears the view registered in FormCreate, so the state no longer points at this window once
    // it is destroyed.
    form_.SetView(nullptr);
}

QWidget* TformQOServiceDossiva::BuildLoginPage() {
    // The page is created without a parent; Notebook_.addWidget reparents it, so the stack owns
    // it.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Login"));
    labelCentro_.setObjectName(QStringLiteral("labelCentro"));
    editCentro_.setObjectName(QStringLiteral("editCentro"));
    labelSportello_.setObjectName(QStringLiteral("labelSportello"));
    editSportello_.setObjectName(QStringLiteral("editSportello"));
    labelUserPassword_.setObjectName(QStringLiteral("labelUserPassword"));
    editUserPassword_.setObjectName(QStringLiteral("editUserPassword"));
    editUserPassword_.setEchoMode(QLineEdit::Password);
    editUserPassword_.setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    checkboxPersitValues_.setObjectName(QStringLiteral("checkboxPersitValues"));
    buttonAccedi_.setObjectName(QStringLiteral("buttonAccedi"));
    buttonCancel_.setObjectName(QStringLiteral("buttonCancel"));
    // Cancel on the login page closes the window with mrCancel directly, without calling any
    // service handler.
    SetButtonModalResult(buttonCancel_, mrCancel);
    SetCancelButton(&buttonCancel_);
    for (QLineEdit* edit : {&editCentro_, &editSportello_, &editUserPassword_}) {
        edit->setMinimumWidth(kEditWidth);
    }

    auto* fields = new QFormLayout;
    fields->addRow(&labelCentro_, &editCentro_);
    fields->addRow(&labelSportello_, &editSportello_);
    fields->addRow(&labelUserPassword_, &editUserPassword_);
    fields->addRow(nullptr, &checkboxPersitValues_);
    labelCentro_.setBuddy(&editCentro_);
    labelSportello_.setBuddy(&editSportello_);
    labelUserPassword_.setBuddy(&editUserPassword_);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addLayout(fields);
    layout->addStretch();
    layout->addLayout(ButtonRow(buttonAccedi_, buttonCancel_));

    TArchiveFormControls& controls = form_.Controls();
    // One handler serves both edits: whichever edit changes, both current texts are copied into
    // the state before editCentroChange runs, so the service always sees the pair together.
    const auto loginChange = [this, &controls] {
        controls.Centro = editCentro_.text().toStdString();
        controls.Sportello = editSportello_.text().toStdString();
        form_.editCentroChange();
    };
    connect(&editCentro_, &QLineEdit::textChanged, this, GuardSlot(loginChange));
    connect(&editSportello_, &QLineEdit::textChanged, this, GuardSlot(loginChange));
    // The password goes through editUserPasswordChange so that its previous copy in the state can
    // be wiped.
    connect(&editUserPassword_, &QLineEdit::textChanged, this, GuardSlot([this] { editUserPasswordChange(); }));
    connect(&checkboxPersitValues_, &QCheckBox::toggled, this,
            GuardSlot([&controls](bool ticked) { controls.PersistValues = ticked; }));
    connect(&buttonAccedi_, &QPushButton::clicked, this, GuardSlot([this] { form_.buttonAccediClick(); }));
    return page;
}

QWidget* TformQOServiceDossiva::BuildPropertiesPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("Properties"));
    labelNome_.setObjectName(QStringLiteral("labelNome"));
    editNome_.setObjectName(QStringLiteral("editNome"));
    editNome_.setEnabled(false);
    labelTipo_.setObjectName(QStringLiteral("labelTipo"));
    comboTipo_.setObjectName(QStringLiteral("comboTipo"));
    comboTipo_.setEditable(false);
    comboTipo_.setFixedWidth(kTipoWidth);
    PageControl_.setObjectName(QStringLiteral("PageControl"));
    BuildPersonsTab(soggetti_, TArchivePersons::Subjects, QStringLiteral("Soggetti"));
    BuildPersonsTab(operatori_, TArchivePersons::Operators, QStringLiteral("Operatori"));
    labelNote_.setObjectName(QStringLiteral("labelNote"));
    memoNote_.setObjectName(QStringLiteral("memoNote"));
    memoNote_.setTabChangesFocus(true);
    memoNote_.setFixedHeight(64);
    buttonArchivia_.setObjectName(QStringLiteral("buttonArchivia"));
    buttonCancelProperties_.setObjectName(QStringLiteral("buttonCancelProperties"));
    SetButtonModalResult(buttonCancelProperties_, mrCancel);

    auto* fields = new QFormLayout;
    fields->addRow(&labelNome_, &editNome_);
    fields->addRow(&labelTipo_, &comboTipo_);
    labelNome_.setBuddy(&editNome_);
    labelTipo_.setBuddy(&comboTipo_);
    labelNote_.setBuddy(&memoNote_);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addLayout(fields);
    layout->addWidget(&PageControl_, 1);
    layout->addWidget(&labelNote_);
    layout->addWidget(&memoNote_);
    layout->addLayout(ButtonRow(buttonArchivia_, buttonCancelProperties_));

    TArchiveFormControls& controls = form_.Controls();
    // The tooltip follows the selection, so hovering over an elided type shows its full text.
    connect(&comboTipo_, &QComboBox::currentIndexChanged, this, GuardSlot([this, &controls](int index) {
        controls.TipoIndex = index;
        comboTipo_.setToolTip(comboTipo_.itemData(index, Qt::ToolTipRole).toString());
    }));
    connect(&memoNote_, &QPlainTextEdit::textChanged, this,
            GuardSlot([this, &controls] { controls.Note = memoNote_.toPlainText().toStdString(); }));
    connect(&buttonArchivia_, &QPushButton::clicked, this, GuardSlot([this] { form_.buttonArchiviaClick(); }));
    return page;
}

void TformQOServiceDossiva::BuildPersonsTab(TPersonsTab& tab, TArchivePersons list, const QString& suffix) {
    tab.page.setObjectName(QStringLiteral("tab") + suffix);
    tab.listview.setObjectName(QStringLiteral("listview") + suffix);
    tab.listview.setColumnCount(1);
    tab.listview.setRootIsDecorated(false);
    tab.listview.setSelectionMode(QAbstractItemView::ExtendedSelection);
    tab.listview.setEditTriggers(QAbstractItemView::NoEditTriggers);
    tab.listview.setMinimumHeight(120);
    tab.buttonNuovo.setObjectName(QStringLiteral("buttonNuovo") + suffix);
    tab.buttonNuovo.setAutoDefault(false);
    tab.buttonElimina.setObjectName(QStringLiteral("buttonElimina") + suffix);
    tab.buttonElimina.setAutoDefault(false);

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(&tab.buttonNuovo);
    buttons->addWidget(&tab.buttonElimina);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(&tab.page);
    layout->addWidget(&tab.listview, 1);
    layout->addLayout(buttons);
    // The tab starts with an empty caption; FormCreate sets it from the language texts.
    PageControl_.addTab(&tab.page, {});

    // list is captured by value, so each tab's handlers tell the service which list they act on.
    connect(&tab.buttonNuovo, &QPushButton::clicked, this, GuardSlot([this, list] { form_.buttonNuovoClick(list); }));
    connect(&tab.buttonElimina, &QPushButton::clicked, this, GuardSlot([this, list, &tab] {
        std::vector<int> selected;
        // The rows are passed in the order the selection model returns them; they index the
        // state's list of the same kind.
        for (const QModelIndex& index : tab.listview.selectionModel()->selectedRows()) {
            selected.push_back(index.row());
        }
        form_.buttonEliminaClick(list, selected);
    }));
    connect(&tab.listview, &QTreeWidget::itemDoubleClicked, this,
            GuardSlot([this, list, &tab](QTreeWidgetItem* item, int) {
                // The row of a top-level item matches the index of its caption in the state,
                // because ShowPersons adds one item per caption, in order.
                form_.listviewDblClick(list, tab.listview.indexOfTopLevelItem(item));
            }));
}

void TformQOServiceDossiva::FormCreate() {
    TformBase::FormCreate();
    for (TPersonsTab* tab : {&soggetti_, &operatori_}) {
        PageControl_.setTabText(PageControl_.indexOf(&tab->page),
                                LangText(tab->page.objectName().toStdString() + ".Caption"));
        tab->listview.setHeaderLabels({LangText("DenominazioneColumn")});
    }
    PageControl_.setCurrentWidget(&soggetti_.page);
    // The view is registered before form_.FormCreate runs, so the service has a view to refresh
    // from that call onward.
    form_.SetView(this);
    form_.FormCreate();
}

void TformQOServiceDossiva::FormShow() {
    TformBase::FormShow();
    form_.FormShow();
}

void TformQOServiceDossiva::editUserPasswordChange() {
    std::string& password = form_.Controls().UserPassword;
    // Wiping the old value first clears the previous text before the assignment can release or
    // reuse its buffer.
    WipeString(password);
    password = editUserPassword_.text().toStdString();
}

void TformQOServiceDossiva::ShowLogin() {
    const TArchiveFormControls& controls = form_.Controls();
    SetEditText(editCentro_, controls.Centro);
    SetEditText(editSportello_, controls.Sportello);
    SetEditText(editUserPassword_, controls.UserPassword);
    // The blocker keeps toggled from writing the value straight back into controls.PersistValues.
    const QSignalBlocker block(checkboxPersitValues_);
    checkboxPersitValues_.setChecked(controls.PersistValues);
    checkboxPersitValues_.setEnabled(controls.PersistValuesEnabled);
}

void TformQOServiceDossiva::ShowPage() {
    const bool login = form_.Controls().Page == TArchivePage::Login;
    Notebook_.setCurrentIndex(login ? 0 : 1);
    // Enter triggers Accedi on the login page and Archivia on the properties page.
    buttonAccedi_.setDefault(login);
    buttonArchivia_.setDefault(!login);
    // The stack must be resized before the window, because the window's adjustSize reads the
    // stack's new size hint.
    SizeToCurrentPage(Notebook_);
    adjustSize();
    // The page change resized the window from its top left corner.
    KeepInsideWorkArea(*this);
    (login ? static_cast<QWidget&>(editCentro_) : static_cast<QWidget&>(comboTipo_)).setFocus();
}

void TformQOServiceDossiva::ShowDocument() {
    const TArchiveFormControls& controls = form_.Controls();
    SetEditText(editNome_, controls.Nome);
    {
        const QSignalBlocker block(comboTipo_);
        comboTipo_.clear();
        // Asks the style how wide a text field fits inside the fixed 400-pixel combo, so that the
        // elided items are not clipped a second time by the frame and arrow.
        QStyleOptionComboBox option;
        option.initFrom(&comboTipo_);
        option.rect = QRect(QPoint(), comboTipo_.size());
        const int textWidth =
            comboTipo_.style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &comboTipo_)
                .width();
        const QFontMetrics metrics(comboTipo_.font());
        for (const std::string& item : controls.TipoItems) {
            // An item wider than textWidth is cut on the right and ends with an ellipsis; shorter
            // items are left whole.
            comboTipo_.addItem(metrics.elidedText(Text(item), Qt::ElideRight, textWidth));
            // The service's words as plain text, never as markup, and no longer than other service texts.
            comboTipo_.setItemData(comboTipo_.count() - 1,
                                   Qt::convertFromPlainText(Text(CutServiceText(item)), Qt::WhiteSpaceNormal),
                                   Qt::ToolTipRole);
        }
        // This is set under the blocker, so TipoIndex is not written back. The tooltip is set by
        // hand because the handler that would normally set it is blocked.
        comboTipo_.setCurrentIndex(controls.TipoIndex);
        comboTipo_.setToolTip(comboTipo_.itemData(controls.TipoIndex, Qt::ToolTipRole).toString());
    }
    // As in SetEditText, an unchanged note is not reset, so the caret stays where the user left
    // it.
    if (memoNote_.toPlainText() != Text(controls.Note)) {
        const QSignalBlocker block(memoNote_);
        memoNote_.setPlainText(Text(controls.Note));
    }
}

void TformQOServiceDossiva::ShowPersons(TArchivePersons list) {
    const TArchiveFormControls& controls = form_.Controls();
    QTreeWidget& listview = Tab(list).listview;
    // The list is rebuilt from scratch on each refresh, so any selection the user made in it is
    // lost.
    listview.clear();
    for (const std::string& caption : list == TArchivePersons::Subjects ? controls.Soggetti : controls.Operatori) {
        listview.addTopLevelItem(new QTreeWidgetItem(QStringList{Text(caption)}));
    }
}

void TformQOServiceDossiva::SetBusy(bool busy) {
    // Hiding the indicator keeps its room, so toggling busy never shifts the layout.
    Animator_.setVisible(busy);
    // The service call that follows keeps the GUI thread busy: paint now.
    repaint();
}

int ShowFormQOServiceDossiva(QWidget* owner, TQoMemorySession* session, IArchiveForm& form) {
    // The window's modal result is returned as a plain int.
    const auto window = TformBase::Create<TformQOServiceDossiva>(owner, session, form);
    return window->ShowModal();
}

} // namespace qo
