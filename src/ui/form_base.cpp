/*
 * Implements the common window base. The constructor sets the designed size and records the
 * screen's size. Init, run by Create once the subclass is fully built, chooses the placement,
 * applies translations and the stay-on-top state, and starts watching screens. On each
 * non-spontaneous show, showEvent places the window, runs FormShow for the progress hand-over and
 * monitor placement, then raises the window once the event loop turns. Maximise and minimise reach
 * the same veto path from HandleSystemCommand and from changeEvent, with changingState_ keeping
 * the base's own state changes from being judged twice.
 */
#include "ui/form_base.h"

#include "common/program_log.h"
#include "core/messages/cursor_manager_access.h"
#include "core/messages/progress.h"
#include "core/messages/ui_port.h"
#include "core/session/qo_memory.h"
#include "core/session/session.h"
#include "core/session/session_language.h"
#include "core/settings/setting_options.h"
#include "ui/qt_monitor_source.h"
#include "ui/slot_guard.h"
#include "ui/window_helpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cstdint>
#include <optional>

namespace qo {

namespace {

// The client size the window opens with until a subclass resizes it.
constexpr int kDesignedClientWidth = 365;
constexpr int kDesignedClientHeight = 137;

// Linear search of the catalogue that answers the first table with that name, or nullptr, which
// the callers treat as nothing to translate.
const TranslationTable* FindTable(std::string_view name) {
    for (const TranslationTable& table : TranslationTables()) {
        if (table.Name == name) {
            return &table;
        }
    }
    return nullptr;
}

// Puts a translated caption on a control of the window; controls without a caption of their own are left.
void SetControlCaption(QWidget& control, const QString& text) {
    // Tried in this order: QAbstractButton covers push buttons, check boxes and radio buttons,
    // then labels, then group box titles.
    if (auto* button = qobject_cast<QAbstractButton*>(&control)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(&control)) {
        label->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(&control)) {
        group->setTitle(text);
    }
}

// Sets a flag for the time of a scope, also when the scope ends by an exception.
class FlagScope {
public:
    // Holds a reference, so the flag must outlive the scope. The destructor resets to false rather
    // than to the earlier value, so scopes on one flag do not nest.
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

} // namespace

// lang_ starts on the base class's table and is replaced in Init, once the subclass's class name
// can be read.
TformBase::TformBase(QWidget* owner, TQoMemorySession* session) : QDialog(owner), lang_("TformBase") {
    setWindowTitle(QStringLiteral("formBase"));
    resize(kDesignedClientWidth, kDesignedClientHeight);
    // Only a weak reference is kept. sessionGiven_ remembers that one was passed, because an
    // expired weak pointer cannot tell "never given" from "gone".
    if (session) {
        session_ = session->weak_from_this();
        sessionGiven_ = true;
    }
    // Fills MonitorWidth, MonitorHeight and Landscape before the first display change is compared
    // with them; they stay 0 and false while the widget has no screen.
    RecordMonitorSize();
}

TformBase::~TformBase() {
    FormDestroy();
}

// Must run after the whole subclass is constructed: PlaceForSession calls the virtual
// IsSignatureForm and MonitorNumber, FormClassName names the subclass, and FormCreate is virtual.
// Called from the constructor, all of these would reach the base versions.
void TformBase::Init() {
    lang_ = Translator(FormClassName().toStdString());
    if (sessionGiven_) {
        PlaceForSession();
    }
    FormCreate();
    // Connected last, so the virtual display-change hooks cannot fire before creation has
    // finished.
    WatchScreens();
}

// Order of preference: a session this window already owns, then the borrowed one while it lives,
// then a newly created one.
TQoMemorySession& TformBase::GetSession() {
    if (ownSession_) {
        return *ownSession_;
    }
    if (const std::shared_ptr<TQoMemorySession> borrowed = session_.lock()) {
        return *borrowed; // its owner keeps it alive
    }
    // From here on this window always answers its own session, even if a session was given to the
    // constructor.
    ownSession_ = TQoMemorySession::Create();
    return *ownSession_;
}

QString TformBase::FormClassName() const {
    return QString::fromStdString(GetWindowClassName(this));
}

ICursorManager* TformBase::GetCursorManager() const {
    return qo::GetCursorManager();
}

void TformBase::RecordMonitorSize() {
    // Uses the full screen geometry, not the available area, so panels and taskbars are counted
    // in.
    const QScreen* current = screen();
    if (!current) {
        return;
    }
    MonitorWidth = current->geometry().width();
    MonitorHeight = current->geometry().height();
    // A square screen, such as 1080 by 1080, counts as not landscape.
    Landscape = MonitorHeight < MonitorWidth;
}

bool TformBase::IsSignatureFormOnSecondMonitor() const {
    return GetMonitorCount() > 1 && IsSignatureForm();
}

std::optional<TQOMonitor> TformBase::GetTargetMonitor() const {
    const int number = MonitorNumber();
    // MonitorNumber 0 (the default) and 1 give no target, so FormShow moves only a window that
    // asks for a secondary monitor.
    return number >= 2 ? GetMonitorByNumber(number) : std::nullopt;
}

bool TformBase::IsOnSignatureMonitor() const {
    try {
        const QScreen* current = screen();
        const std::optional<TQOMonitor> primary = Monitors().GetPrimary();
        // Both sides must resolve to the same QScreen pointer; a missing screen or primary gives
        // false.
        return current && primary && current == ScreenOfMonitor(*primary);
    } catch (...) {
        // A failed test counts as the primary monitor, so the cursor is not moved on its account.
        return true;
    }
}

void TformBase::BringToFront() {
    // Only this window changes: the others keep their stay-on-top marks.
    PutWindowOnTop(true, this, this, zpTopmost);
    AfterBringToFront();
}

// The veto runs first (virtual hook, then callback). Only an allowed command changes the state,
// and it does so under changingState_ so changeEvent does not treat the resulting state change as
// a new command.
bool TformBase::HandleSystemCommand(TSystemCommand command) {
    if (!AllowSystemCommand(command)) {
        return false;
    }
    {
        const FlagScope changing(changingState_);
        if (command == TSystemCommand::Maximize) {
            // Maximise clears the minimised flag, so a minimised window comes back maximised.
            // Minimise keeps the other flags, so a maximised window is restored maximised.
            setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        } else {
            setWindowState(windowState() | Qt::WindowMinimized);
        }
    }
    AfterSystemCommand(command);
    return true;
}

// Each hook still sees the old values in the fields, because they are updated after the call.
// Example: going from 1920x1080 to 1080x1920 calls ResolutionChanged(1080, 1920) and then
// OrientationChanged(false).
void TformBase::HandleDisplayChange(int width, int height) {
    if (width != MonitorWidth || height != MonitorHeight) {
        ResolutionChanged(width, height);
        MonitorWidth = width;
        MonitorHeight = height;
    }
    const bool landscape = height < width;
    if (landscape != Landscape) {
        OrientationChanged(landscape);
        Landscape = landscape;
    }
}

// The default asks for a raise to the top. An override that answers false skips the deferred raise
// in showEvent.
bool TformBase::GetParentWindow(QWidget*& parent) {
    parent = nullptr;
    return true;
}

// Empty hooks for subclasses. The Before ones leave allow true, so without overrides or callbacks
// every maximise and minimise is allowed.
void TformBase::ResolutionChanged(int, int) {}
void TformBase::OrientationChanged(bool) {}
void TformBase::BeforeMaximize(bool&) {}
void TformBase::BeforeMinimize(bool&) {}
void TformBase::AfterBringToFront() {}
void TformBase::EnterSizeMove() {}
void TformBase::ExitSizeMove() {}

// The session chooses only when no signature monitor, target monitor or parent decides. A child
// session centres on the screen; otherwise the session's default owner window, if it is a
// different widget, becomes the centring owner.
void TformBase::PlaceForSession() {
    if (!IsSignatureFormOnSecondMonitor() && !GetTargetMonitor() && !parentWidget()) {
        TQoMemorySession& session = GetSession();
        if (session.IsChild()) {
            position_ = TPosition::ScreenCenter;
        } else if (const std::shared_ptr<ISessionForm> owner = session.GetMemory().DefaultOwnerWindow();
                   owner && owner.get() != static_cast<ISessionForm*>(this)) {
            if (auto* ownerWidget = dynamic_cast<QWidget*>(owner.get())) {
                // QPointer goes null if the owner is destroyed before showing; ApplyPosition then
                // falls back to the parent or to the screen.
                placementOwner_ = ownerWidget;
                position_ = TPosition::OwnerFormCenter;
            }
        }
    }
    // An owner embedded in another window is no place to centre on.
    const QWidget* owner = placementOwner_ ? placementOwner_.data() : parentWidget();
    // Runs even when the block above was skipped, so an OwnerFormCenter set by a subclass
    // constructor is also downgraded when its parent is embedded.
    if (position_ == TPosition::OwnerFormCenter && owner && !owner->isWindow()) {
        position_ = TPosition::ScreenCenter;
    }
}

void TformBase::FormCreate() {
    // The language is set before the translations are read, so the captions come in the session's
    // language.
    SetLanguageFromSession(GetSession(), lang_);
    ApplyTranslations();
    const QWidget* owner = parentWidget();
    // window() climbs to the top level, so a parent embedded in an on-top window also counts.
    const bool ownerOnTop = owner && StaysOnTop(owner->window());
    if (ownerOnTop || GetSession().IsChild()) {
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
    }
}

void TformBase::FormShow() {
    // Remembers whether the progress window was showing and closes it while this window is up;
    // FormDestroy shows it again only if it was visible.
    if (HandsOverProgress()) {
        ProgressWasVisible = IsProgressVisible();
        CloseProgress();
    }
    // An embedded form still takes part in the progress hand-over but gets no monitor placement.
    if (!isWindow()) {
        return;
    }
    // Signature forms have the cursor confined under this window's FormContext and are moved onto
    // the primary monitor.
    if (IsSignatureFormOnSecondMonitor()) {
        if (ICursorManager* cursorManager = GetCursorManager()) {
            cursorManager->AddFormConstraints(GetSession(), FormContext());
        }
        if (const std::optional<TQOMonitor> primary = Monitors().GetPrimary()) {
            SetFormRectInMonitor(this, *primary, false);
        }
    }
    // Applied after the signature placement, so for a window that qualifies for both, the target
    // monitor wins.
    if (const std::optional<TQOMonitor> target = GetTargetMonitor()) {
        SetFormRectInMonitor(this, *target, false);
    }
}

void TformBase::SetButtonModalResult(QAbstractButton& button, int modalResult) {
    // The result is captured by value, and the connection is tied to this window as its context.
    connect(&button, &QAbstractButton::clicked, this, [this, modalResult] { done(modalResult); });
}

// Worked example: right 348 puts OK from 192 to 267 and Cancel from 273 to 348, with a 6-pixel gap
// between them.
void TformBase::SetUpOkCancelButtons(QPushButton& ok, QPushButton& cancel, int right, int top) {
    constexpr int kButtonWidth = 75;
    constexpr int kButtonHeight = 25;
    constexpr int kButtonGap = 6;
    ok.setObjectName(QStringLiteral("buttonOK"));
    ok.setGeometry(right - 2 * kButtonWidth - kButtonGap, top, kButtonWidth, kButtonHeight);
    // Enter presses OK. Cancel does not become the default even while it has the focus.
    ok.setDefault(true);
    cancel.setObjectName(QStringLiteral("buttonCancel"));
    cancel.setGeometry(right - kButtonWidth, top, kButtonWidth, kButtonHeight);
    cancel.setAutoDefault(false);
    SetButtonModalResult(ok, mrOk);
    SetButtonModalResult(cancel, mrCancel);
    // Registered so that Esc, through reject, clicks Cancel and its handler runs.
    SetCancelButton(&cancel);
}

void TformBase::SetUpLabelledEdit(QLabel& label, const char* labelName, QLineEdit& edit, const char* editName, int left,
                                  int top, int width) {
    label.setObjectName(QString::fromLatin1(labelName));
    // The edit starts right under the 16-high label, so one pair takes 38 pixels.
    label.setGeometry(left, top, width, 16);
    label.setBuddy(&edit);
    edit.setObjectName(QString::fromLatin1(editName));
    edit.setGeometry(left, top + 16, width, 22);
}

// Centres the frame, title bar included, over the whole primary monitor; without a primary monitor
// the window stays put. Example: a 1920x1080 monitor at 0,0 and a 400x300 frame give 760,390.
void TformBase::CentreOnScreen() {
    const std::optional<TQOMonitor> primary = Monitors().GetPrimary();
    if (!primary) {
        return;
    }
    const TRect area = primary->MonitorRect();
    const QSize size = frameGeometry().size();
    move(area.Left + (area.Width() - size.width()) / 2, area.Top + (area.Height() - size.height()) / 2);
}

void TformBase::ApplyPosition() {
    switch (position_) {
    case TPosition::Designed:
        break;
    case TPosition::ScreenCenter:
        CentreOnScreen();
        break;
    // Centres over the owner's top-level frame, which is the same arithmetic as CentreOnScreen;
    // with no owner left, the window centres on the primary monitor.
    case TPosition::OwnerFormCenter: {
        const QWidget* owner = placementOwner_ ? placementOwner_.data() : parentWidget();
        if (!owner) {
            CentreOnScreen();
            break;
        }
        const QRect area = owner->window()->frameGeometry();
        const QSize size = frameGeometry().size();
        move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
        break;
    }
    }
}

// Undoes what showing set up. It removes the cursor constraints under this window's context and
// unsuspends the manager. It restores the cursor unless the window is on the primary monitor or a
// setting unlocks it. Finally it repaints the active window and brings back a progress window that
// FormShow hid. Every exception stops here.
void TformBase::FormDestroy() noexcept {
    try {
        if (ICursorManager* cursorManager = GetCursorManager()) {
            TQoMemorySession& session = GetSession();
            cursorManager->RemoveFormConstraints(session, FormContext());
            cursorManager->SetSuspended(false);
            if (!IsOnSignatureMonitor() &&
                !session.GetSettingOptions().GetADVANCED_SIGNATURE_MOUSE_CONTROL_PRIMARY_MONITOR_UNLOCK()) {
                cursorManager->RestoreSessionCursorPosition(session, "");
            }
        }
        if (QWidget* active = QApplication::activeWindow(); active && active != this) {
            active->update();
        }
        if (ProgressWasVisible) {
            ShowProgress(&GetSession(), "", false, false);
        }
    } catch (...) {
        // A window that goes cannot report to its user any more; the log keeps the failure.
        try {
            std::string text = "Errore imprevisto";
            try {
                // Rethrows the current exception only to learn its type, which is allowed inside
                // the outer handler; any other type keeps the fallback text.
                throw;
            } catch (const std::exception& e) {
                text = e.what();
            } catch (...) {
            }
            WriteLogLine("Error: " + text);
        } catch (...) {
        }
    }
}

QString TformBase::LangText(std::string_view key) const {
    const std::string_view text = lang_.Text(key);
    // Copies by length, so the view need not be null-terminated.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void TformBase::ApplyTranslations() {
    const TranslationTable* table = FindTable(lang_.Table());
    if (!table) {
        return;
    }
    constexpr std::string_view kCaption = "Caption";
    // The title changes only when the table has a Caption row, so a table without one keeps the
    // designed title.
    if (std::any_of(table->Rows.begin(), table->Rows.end(),
                    [&](const TranslationRow& row) { return row.Key == kCaption; })) {
        setWindowTitle(LangText(kCaption));
    }
    ApplyControlCaptions(*this);
}

// Rows keyed as name plus ".Caption" caption controls. For example, "buttonOK.Caption" finds a
// child named buttonOK anywhere under root (findChild searches recursively) and gives it that
// row's text. Rows whose control is not found are skipped.
void TformBase::ApplyControlCaptions(QWidget& root) {
    const TranslationTable* table = FindTable(lang_.Table());
    if (!table) {
        return;
    }
    constexpr std::string_view kControlCaption = ".Caption";
    for (const TranslationRow& row : table->Rows) {
        if (!row.Key.ends_with(kControlCaption)) {
            continue;
        }
        // The bare "Caption" key lacks the dot, so it never reaches this line.
        const std::string_view name = row.Key.substr(0, row.Key.size() - kControlCaption.size());
        if (QWidget* control =
                root.findChild<QWidget*>(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())))) {
            SetControlCaption(*control, LangText(row.Key));
        }
    }
}

std::string TformBase::FormContext() const {
    // The window's address in decimal, distinct among live windows. The same string is used to add
    // and to remove the cursor constraints.
    return std::to_string(reinterpret_cast<std::uintptr_t>(this));
}

// The hook answers first, then the callback, which shares allow and so can overturn the hook's
// answer.
bool TformBase::AllowSystemCommand(TSystemCommand command) {
    bool allow = true;
    if (command == TSystemCommand::Maximize) {
        BeforeMaximize(allow);
        if (OnBeforeMaximize) {
            OnBeforeMaximize(*this, allow);
        }
    } else {
        BeforeMinimize(allow);
        if (OnBeforeMinimize) {
            OnBeforeMinimize(*this, allow);
        }
    }
    return allow;
}

void TformBase::AfterSystemCommand(TSystemCommand command) {
    if (command == TSystemCommand::Maximize) {
        if (OnAfterMaximize) {
            OnAfterMaximize(*this);
        }
    } else if (OnAfterMinimize) {
        OnAfterMinimize(*this);
    }
}

void TformBase::WatchScreens() {
    // Screens present now, and each screen added later, get a watcher. A watcher reacts only while
    // this window is on that screen, so the window reports only its own screen's size.
    const auto watch = [this](QScreen* watched) {
        connect(watched, &QScreen::geometryChanged, this, GuardSlot([this, watched](const QRect& geometry) {
                    if (screen() == watched) {
                        HandleDisplayChange(geometry.width(), geometry.height());
                    }
                }));
    };
    for (QScreen* each : QGuiApplication::screens()) {
        watch(each);
    }
    connect(qApp, &QGuiApplication::screenAdded, this, GuardSlot(watch));
}

bool TformBase::event(QEvent* event) {
    // The callback sees each event before Qt dispatches it and cannot stop it.
    if (OnMessage) {
        OnMessage(*event);
    }
    return QDialog::event(event);
}

void TformBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored, so the window is not placed again.
    if (event->spontaneous()) {
        return;
    }
    // Placement comes before FormShow, so a monitor chosen in FormShow overrides it.
    ApplyPosition();
    FormShow();
    QWidget* parent = nullptr;
    if (GetParentWindow(parent)) {
        // Once the window is mapped: the focus and its place in the z-order, which a window manager may refuse.
        // A window cannot be placed under another one here, only on top.
        QTimer::singleShot(0, this, GuardSlot([this] {
                               if (isVisible()) {
                                   PutWindowOnTop(GetSession().GetSettingOptions().GetEXPERT_TOPMOST_UNMANAGED(), this,
                                                  this, zpTop);
                               }
                           }));
    }
}

void TformBase::closeEvent(QCloseEvent* event) {
    done(mrCancel);
    event->accept();
}

void TformBase::changeEvent(QEvent* event) {
    // changingState_ filters out the changes the base makes itself, both in HandleSystemCommand
    // and when undoing a veto below.
    if (event->type() == QEvent::WindowStateChange && !changingState_) {
        const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        const Qt::WindowStates now = windowState();
        std::optional<TSystemCommand> command;
        // Only a newly set flag counts; restoring or un-maximising raises no command.
        if (now.testFlag(Qt::WindowMaximized) && !before.testFlag(Qt::WindowMaximized)) {
            command = TSystemCommand::Maximize;
        } else if (now.testFlag(Qt::WindowMinimized) && !before.testFlag(Qt::WindowMinimized)) {
            command = TSystemCommand::Minimize;
        }
        if (command) {
            // The window manager acted before asking: a vetoed change is undone.
            if (AllowSystemCommand(*command)) {
                AfterSystemCommand(*command);
            } else {
                const FlagScope changing(changingState_);
                // Restores the exact old state under the flag, so the change event this causes is
                // not judged again.
                setWindowState(before);
            }
        }
    }
    QDialog::changeEvent(event);
}

void TformBase::reject() {
    // Esc goes through the cancel button first so that its click handler and result apply; a
    // hidden or disabled button is passed over.
    if (cancelButton_ && cancelButton_->isVisible() && cancelButton_->isEnabled()) {
        cancelButton_->click();
        return;
    }
    // Esc ends a modal run; a window that is not modal (the main window, the progress window) stays.
    if (isModal()) {
        done(mrCancel);
    }
}

} // namespace qo
