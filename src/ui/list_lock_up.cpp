/*
 * Shows a resizable pick list over a filtering model. Setup fills caption, prompt and values and
 * picks a starting row; typing in the search box narrows the model's shown rows; the event filter
 * turns Up and Down in the search box into row moves and a double-click in the grid into OK. The
 * current row is the grid's current index, and CurrentValue reads its shown value. resizeEvent
 * places every control from the window's current size.
 */
#include "ui/list_lock_up.h"

#include "ui/slot_guard.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace qo {

namespace {

constexpr int kClientWidth = 352;
constexpr int kClientHeight = 313;
constexpr int kGridTop = 55;
// 313 - 55 - 202 = 56, the space kept below the grid at any window height.
constexpr int kGridFromBottom = kClientHeight - kGridTop - 202;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
// The minimum exceeds the starting size on both sides, so the resize below is raised to 360 by
// 340.
constexpr int kMinimumWidth = 360;
constexpr int kMinimumHeight = 340;

} // namespace

TformListLockUp::TformListLockUp(QWidget* owner, TQoMemorySession* session)
    : TformBase(owner, session), labelPrompt_(this), editSearch_(this), gridValues_(this), buttonOK_(this),
      buttonCancel_(this) {
    // Unlike the time-stamp window this one keeps its close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetPosition(TPosition::OwnerFormCenter);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kClientWidth, kClientHeight);

    labelPrompt_.setObjectName(QStringLiteral("labelPrompt"));
    // Prompts come from the request and are shown as typed, never as markup.
    labelPrompt_.setTextFormat(Qt::PlainText);
    editSearch_.setObjectName(QStringLiteral("editSearch"));
    // The filter catches the search box's key presses for Up and Down.
    editSearch_.installEventFilter(this);
    connect(&editSearch_, &QLineEdit::textChanged, this,
            GuardSlot([this](const QString& text) { editSearchChange(text); }));

    gridValues_.setObjectName(QStringLiteral("gridValues"));
    // The grid shows the proxy, so its row numbers are rows of the filtered list.
    gridValues_.setModel(&values_);
    gridValues_.horizontalHeader()->hide();
    gridValues_.horizontalHeader()->setStretchLastSection(true);
    gridValues_.verticalHeader()->hide();
    gridValues_.setSelectionBehavior(QAbstractItemView::SelectRows);
    gridValues_.setSelectionMode(QAbstractItemView::SingleSelection);
    gridValues_.setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridValues_.setWordWrap(false);
    gridValues_.installEventFilter(this);
    // Mouse double-clicks reach the grid's viewport rather than the grid itself, so the viewport
    // is filtered too.
    gridValues_.viewport()->installEventFilter(this);

    buttonOK_.setObjectName(QStringLiteral("buttonOK"));
    buttonOK_.setText(QStringLiteral("OK"));
    buttonOK_.setDefault(true);
    buttonCancel_.setObjectName(QStringLiteral("buttonCancel"));
    buttonCancel_.setText(QStringLiteral("Annulla"));
    // OK and Cancel end the modal loop with these results through the base form.
    SetButtonModalResult(buttonOK_, mrOk);
    SetButtonModalResult(buttonCancel_, mrCancel);
    SetCancelButton(&buttonCancel_);
    // The focus starts in the search box so typing filters at once.
    editSearch_.setFocus();
}

TformListLockUp::~TformListLockUp() {
    // The controls go before the window: they must not reach its filter on the way.
    editSearch_.removeEventFilter(this);
    gridValues_.removeEventFilter(this);
    gridValues_.viewport()->removeEventFilter(this);
}

void TformListLockUp::Setup(const ListLockUpRequest& request) {
    setWindowTitle(QString::fromStdString(request.Caption));
    labelPrompt_.setText(QString::fromStdString(request.Prompt));
    values_.SetValues(request.Values);
    // Example: values "beta" and "Alpha" sort to Alpha, beta; a request value of "B" locates row
    // 1. No match gives -1, raised to row 0 below.
    const int located = request.Value.empty() ? 0 : values_.Locate(QString::fromStdString(request.Value));
    // With no values, SelectRow(0) is out of range and leaves no current row.
    SelectRow(std::max(located, 0));
}

std::optional<std::string> TformListLockUp::CurrentValue() const {
    // A negative row means the grid has no current index, as after a search that matches nothing.
    const int row = CurrentRow();
    if (row < 0) {
        return std::nullopt;
    }
    return values_.ValueAt(row).toStdString();
}

void TformListLockUp::editSearchChange(const QString& text) {
    values_.SetSearchText(text);
    // When the filter drops the current row, the first shown row becomes current; with no match
    // nothing is selected.
    if (CurrentRow() < 0) {
        SelectRow(0);
    }
}

void TformListLockUp::SelectRow(int row) {
    // This guard also stops the arrow keys at the ends: Up on row 0 asks for -1 and is ignored,
    // and Down with no current row asks for row 0.
    if (row < 0 || row >= values_.rowCount()) {
        return;
    }
    gridValues_.selectRow(row);
    // Selecting alone does not move the current index, which CurrentRow and CurrentValue read.
    gridValues_.setCurrentIndex(values_.index(row, 0));
}

int TformListLockUp::CurrentRow() const {
    const QModelIndex current = gridValues_.currentIndex();
    return current.isValid() ? current.row() : -1;
}

bool TformListLockUp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &editSearch_ && event->type() == QEvent::KeyPress) {
        // The arrow keys move through the list and still reach the search box.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Down) {
            SelectRow(CurrentRow() + 1);
        } else if (key == Qt::Key_Up) {
            SelectRow(CurrentRow() - 1);
        }
    } else if (watched == gridValues_.viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // A double-click anywhere in the viewport, even below the last row, confirms the current
        // row; on an empty list it does nothing.
        if (values_.rowCount() > 0) {
            done(mrOk);
        }
        // The double-click is consumed either way, so the grid never handles it.
        return true;
    }
    // Arrow keys are not consumed and reach the search box as well.
    return TformBase::eventFilter(watched, event);
}

void TformListLockUp::resizeEvent(QResizeEvent* event) {
    TformBase::resizeEvent(event);
    const int buttonTop = height() - 8 - kButtonHeight;
    labelPrompt_.setGeometry(8, 8, width() - 16, labelPrompt_.sizeHint().height());
    editSearch_.setGeometry(9, 28, width() - 17, editSearch_.sizeHint().height());
    // At the minimum height of 340 the grid gets 340 - 55 - 56 = 229 pixels.
    gridValues_.setGeometry(8, kGridTop, width() - 16, height() - kGridTop - kGridFromBottom);
    buttonCancel_.setGeometry(width() - 8 - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
    // At a width of 360, Cancel starts at 277 and OK at 196, 6 pixels to its left.
    buttonOK_.setGeometry(width() - 8 - 2 * kButtonWidth - 6, buttonTop, kButtonWidth, kButtonHeight);
}

} // namespace qo
