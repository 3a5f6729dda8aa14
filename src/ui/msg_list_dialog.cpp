/*
 * Fills a report list box from a request. Setup places and sizes the window, lays out the header,
 * list and OK button, then builds the columns from "caption=width" entries and one row per string
 * split at '|'. The tree's first column is kept with an empty caption and zero width, so the given
 * columns start at index 1 and each row's cells are shifted by one. The last given column takes
 * the width the list has left. That is why LayOut runs before SetColumns reads the list's width. A
 * later resize lays the widgets out again but leaves the column widths as they were.
 */
#include "ui/msg_list_dialog.h"

#include "common/text_utils.h"

#include <QHeaderView>

#include <charconv>
#include <memory>

namespace qo {

namespace {

constexpr int kClientWidth = 340;
constexpr int kClientHeight = 274;
constexpr int kListTop = 72;
// The list is anchored on all sides: its distances from the right and bottom edges stay as designed.
constexpr int kListFromRight = 8;
// 274 - 72 - 144 = 58: the designed list is 144 high from top 72, which leaves 58 below it for the
// OK button and its margins.
constexpr int kListFromBottom = kClientHeight - kListTop - 144;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
// Kept free to the right of the last column, inside the list's width.
constexpr int kLastColumnMargin = 6;

struct ColumnSpec {
    QString Caption;
    int Width;
};

// "caption=width" (a width that is no number counts as the default) or "caption".
ColumnSpec ParseColumn(const std::string& entry) {
    // Only the first '=' splits. "Data=120" gives "Data" and 120, while "a=b=3" gives caption "a"
    // and the width text "b=3", which falls back to the default.
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) {
        return {QString::fromStdString(entry), TformMsgListDialog::kDefaultColumnWidth};
    }
    const std::string_view width = std::string_view(entry).substr(equals + 1);
    int value = 0;
    // The whole width text must be a number. "12x" leaves end short of the text's end, "" gives
    // invalid_argument, and a value too large for int gives result_out_of_range; each of these
    // yields 50.
    const auto [end, error] = std::from_chars(width.data(), width.data() + width.size(), value);
    if (error != std::errc() || end != width.data() + width.size()) {
        value = TformMsgListDialog::kDefaultColumnWidth;
    }
    return {QString::fromStdString(entry.substr(0, equals)), value};
}

} // namespace

TformMsgListDialog::TformMsgListDialog(QWidget* owner, TQoMemorySession* session)
    : TformBase(owner, session), header_(this), listviewValue_(this), buttonOk_(this) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    resize(kClientWidth, kClientHeight);

    listviewValue_.setObjectName(QStringLiteral("listviewValue"));
    // No branch indent, and a minimum section size of 0, so the hidden first column can really be
    // 0 wide. Without stretching, the computed width of the last column stands as set.
    listviewValue_.setRootIsDecorated(false);
    listviewValue_.setSelectionBehavior(QAbstractItemView::SelectRows);
    listviewValue_.setEditTriggers(QAbstractItemView::NoEditTriggers);
    listviewValue_.header()->setStretchLastSection(false);
    listviewValue_.header()->setMinimumSectionSize(0);

    buttonOk_.setObjectName(QStringLiteral("buttonOk"));
    buttonOk_.setText(QStringLiteral("OK"));
    buttonOk_.setDefault(true);
    SetButtonModalResult(buttonOk_, mrOk);
}

void TformMsgListDialog::Setup(const MsgListDialogRequest& request) {
    // Without an owner, the window keeps the position TformBase gives it.
    if (request.Owner) {
        SetPosition(TPosition::OwnerFormCenter);
    }
    // Both must be positive; otherwise the designed 340 x 274 stays.
    if (request.Width > 0 && request.Height > 0) {
        resize(request.Width, request.Height);
    }
    LayOut(); // the columns take the list's width, which a hidden window gets only when shown
    // Without extras, only the four standard kinds give a picture; 1001 and 1002 show none.
    header_.SetIcon(request.Icon, false);
    header_.SetTitle(QString::fromStdString(request.Title));
    setWindowTitle(QString::fromStdString(request.Caption));
    SetColumns(request.Columns);
    SetRows(request.Rows);
}

void TformMsgListDialog::SetColumns(const std::vector<std::string>& columns) {
    // Removes any earlier rows as well, so SetColumns must come before SetRows.
    listviewValue_.clear();
    QStringList captions{QString()};
    std::vector<int> widths{0}; // the items' own captions, which stay empty
    for (const std::string& entry : columns) {
        const ColumnSpec column = ParseColumn(entry);
        captions.append(column.Caption);
        widths.push_back(column.Width);
    }
    // Only when at least one column is given; a request with none leaves just the empty first
    // column at width 0.
    if (widths.size() > 1) {
        int before = 0;
        for (std::size_t i = 1; i + 1 < widths.size(); ++i) {
            before += widths[i];
        }
        // The last entry's own width is ignored. Columns "A=100", "B=80" and "C" on the designed
        // list, 340 - 16 = 324 wide, give C a width of 324 - 180 - 6 = 138.
        widths.back() = listviewValue_.width() - before - kLastColumnMargin;
    }
    listviewValue_.setColumnCount(static_cast<int>(captions.size()));
    listviewValue_.setHeaderLabels(captions);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        listviewValue_.setColumnWidth(static_cast<int>(i), widths[i]);
    }
}

void TformMsgListDialog::SetRows(const std::vector<std::string>& rows) {
    for (const std::string& row : rows) {
        // The empty first cell fills the hidden column 0, so the split parts line up with the
        // captions.
        QStringList cells{QString()};
        for (const std::string& part : SplitText(row, '|', true)) {
            cells.append(QString::fromStdString(part));
        }
        listviewValue_.addTopLevelItem(std::make_unique<QTreeWidgetItem>(cells).release()); // the list owns it
    }
}

void TformMsgListDialog::resizeEvent(QResizeEvent* event) {
    TformBase::resizeEvent(event);
    LayOut();
}

// At the designed size the list is 324 x 144 at (8, 72), and the button sits at (257, 241): 8 from
// the right and bottom edges.
void TformMsgListDialog::LayOut() {
    header_.setGeometry(0, 0, width(), TMessageHeader::kHeight);
    listviewValue_.setGeometry(8, kListTop, width() - 8 - kListFromRight, height() - kListTop - kListFromBottom);
    buttonOk_.setGeometry(width() - 8 - kButtonWidth, height() - 8 - kButtonHeight, kButtonWidth, kButtonHeight);
}

} // namespace qo
