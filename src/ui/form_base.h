#pragma once

#include "core/session/session_form.h"
#include "core/texts/translation_catalogue.h"
#include "devices/screen/monitors.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qo {

class ICursorManager;
class TQoMemorySession;

// The base of every window of the program. It ties the window to a session, sets the window's language, places
// the window on the right monitor, hands the progress window over while the window is shown, confines the mouse
// for signature forms, and reports display, maximise, minimise and size-move changes to its subclasses.
//
// Windows are made in two phases, through Create: the constructor builds the layout, then Init places the window
// and runs the creation handler, so that the subclass's IsSignatureForm and MonitorNumber already count.
//
// Modal results are the program's: 1 OK, 2 Cancel, 6 Yes, 7 No. Esc clicks the cancel button when the window
// has one and otherwise gives 2 in a modal run; the close box gives 2.
class TformBase : public QDialog, public ISessionForm {
    Q_OBJECT

public:
    // Where the window stands when it is shown.
    enum class TPosition {
        Designed,        // where it was put (or where the window system puts it)
        ScreenCenter,    // centred on the primary monitor
        OwnerFormCenter, // centred on its owner; on the primary monitor without one
    };
    enum class TSystemCommand { Maximize, Minimize };

    template <typename Form, typename... Args> static std::unique_ptr<Form> Create(Args&&... args) {
        auto form = std::make_unique<Form>(std::forward<Args>(args)...);
        static_cast<TformBase&>(*form).Init();
        return form;
    }

    // A session given here is borrowed and held weakly; without one (or once it is gone) the window makes a
    // session of its own on first use and owns it.
    explicit TformBase(QWidget* owner = nullptr, TQoMemorySession* session = nullptr);
    ~TformBase() override;

    TQoMemorySession& GetSession();
    // The class name without its namespace ("TformMsgDialog"); it also names the window's translation table.
    QString FormClassName() const;
    const Translator& Lang() const { return lang_; }
    // The text of a key of the window's translation table, in the window's language.
    QString LangText(std::string_view key) const;

    // The program-wide cursor manager; nullptr while none is registered.
    ICursorManager* GetCursorManager() const;
    // The size of the screen that holds the window, and whether it is wider than high.
    void RecordMonitorSize();
    // More than one monitor, and the window asks for the primary one.
    bool IsSignatureFormOnSecondMonitor() const;
    // With at least two monitors and a MonitorNumber of 2 or more, the monitor of that number; else none.
    std::optional<TQOMonitor> GetTargetMonitor() const;
    // True when the screen that holds the window shows the primary monitor of the monitor list; false without a
    // screen or a primary monitor.
    bool IsOnSignatureMonitor() const;
    // Makes the window topmost, raises and activates it, then calls AfterBringToFront.
    void BringToFront();
    // Centres the window on the primary monitor.
    void CentreOnScreen();
    TPosition Position() const { return position_; }

    int ShowModal() { return exec(); }
    void SetModalResult(int modalResult) override { done(modalResult); }

    // Entry points of window-manager notifications. A window manager under X11 gives no veto before a maximise
    // or minimise and no start or end of a size-move loop; where it acts on its own, the window asks its veto
    // afterwards and undoes a vetoed change.
    // Answers whether the command was allowed (and carried out).
    bool HandleSystemCommand(TSystemCommand command);
    void HandleDisplayChange(int width, int height);
    void HandleEnterSizeMove() { EnterSizeMove(); }
    void HandleExitSizeMove() { ExitSizeMove(); }

    bool Landscape = false;
    int MonitorWidth = 0;
    int MonitorHeight = 0;
    bool ProgressWasVisible = false;

    std::function<void(TformBase& form, bool& allow)> OnBeforeMinimize;
    std::function<void(TformBase& form, bool& allow)> OnBeforeMaximize;
    std::function<void(TformBase& form)> OnAfterMaximize;
    std::function<void(TformBase& form)> OnAfterMinimize;
    // Every event the window receives, first.
    std::function<void(QEvent& event)> OnMessage;

    // Answers true and the window to place this window after in the z-order when it is shown; nullptr for the
    // top.
    virtual bool GetParentWindow(QWidget*& parent);
    virtual void ResolutionChanged(int width, int height);
    virtual void OrientationChanged(bool landscape);
    virtual void BeforeMaximize(bool& allow);
    virtual void BeforeMinimize(bool& allow);
    // True asks to keep the window on the primary monitor.
    virtual bool IsSignatureForm() const { return false; }
    // 2 or more asks for the monitor of that number (from 1, primary first).
    virtual int MonitorNumber() const { return 0; }
    virtual void AfterBringToFront();
    virtual void EnterSizeMove();
    virtual void ExitSizeMove();

protected:
    // The second phase: placement (when a session was given) and the creation handler.
    void Init();
    // Sets the language and the stay-on-top state. Subclasses that override it call it first.
    virtual void FormCreate();
    // The progress hand-over and the placement on a monitor. Subclasses that override it call it first.
    virtual void FormShow();
    // False for the progress window itself, which hands nothing over.
    virtual bool HandsOverProgress() const { return true; }

    void SetPosition(TPosition position) { position_ = position; }
    void SetCancelButton(QAbstractButton* button) { cancelButton_ = button; }
    // A click on the button ends the window with the modal result.
    void SetButtonModalResult(QAbstractButton& button, int modalResult);
    // "buttonOK" (the default button, modal result 1) and "buttonCancel" (2, also for Esc) side by side in the
    // dialogs' button size, Cancel's right edge at right.
    void SetUpOkCancelButtons(QPushButton& ok, QPushButton& cancel, int right, int top);
    // A caption label (16 high) above its edit (22 high), both named, the label the edit's buddy.
    static void SetUpLabelledEdit(QLabel& label, const char* labelName, QLineEdit& edit, const char* editName, int left,
                                  int top, int width);
    // Gives the named controls under root their captions in the window's language; FormCreate does it for the
    // whole window, a part built later calls it for itself.
    void ApplyControlCaptions(QWidget& root);

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void reject() override;

private:
    void PlaceForSession();
    void ApplyPosition();
    void FormDestroy() noexcept;
    void ApplyTranslations();
    std::string FormContext() const;
    bool AllowSystemCommand(TSystemCommand command);
    void AfterSystemCommand(TSystemCommand command);
    void WatchScreens();

    Translator lang_;
    std::weak_ptr<TQoMemorySession> session_;
    std::shared_ptr<TQoMemorySession> ownSession_;
    bool sessionGiven_ = false;
    TPosition position_ = TPosition::ScreenCenter;
    QPointer<QWidget> placementOwner_;
    QPointer<QAbstractButton> cancelButton_;
    bool changingState_ = false;
};

} // namespace qo
