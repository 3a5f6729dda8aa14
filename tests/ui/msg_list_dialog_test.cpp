/*
 * Tests the list box shown by ShowMsgListDialog. Columns are given as "header=width", rows as
 * texts split by "|", and an optional width and height. ShowAndRead reads the size, column widths,
 * headers and cells from inside the modal loop, then closes the box with OK. The list always has
 * an extra first column with width 0 and an empty header, and the given columns follow it.
 */
#include "ui/msg_list_dialog.h"

#include "core/messages/message_dialogs.h"
#include "support/ui/modal_dialog_driver.h"
#include "support/ui/ui_environment.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace qo {
namespace {

using test::ModalDialogDriver;

struct ListView {
    // Widths and Headers include the leading empty column.
    std::vector<int> Widths;
    QStringList Headers;
    std::vector<QStringList> Rows;
    QSize Size;
};

// Shows the list box, reads its list and closes it with its OK button.
ListView ShowAndRead(TQoMemorySession& session, const std::vector<std::string>& columns,
                     const std::vector<std::string>& rows, int width = 0, int height = 0) {
    ListView view;
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        auto* list = ModalDialogDriver::Find<QTreeWidget>(dialog, "listviewValue");
        for (int column = 0; column < list->columnCount(); ++column) {
            view.Widths.push_back(list->columnWidth(column));
            view.Headers << list->headerItem()->text(column);
        }
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < list->columnCount(); ++column) {
                cells << list->topLevelItem(row)->text(column);
            }
            view.Rows.push_back(cells);
        }
        view.Size = dialog.size();
        ModalDialogDriver::Click(dialog, "buttonOk");
    });
    ShowMsgListDialog(&session, "Quillora", "Informazioni marche temporali", kIconInformation, columns, rows, nullptr,
                      width, height);
    return view;
}

TEST(MsgListDialogTest, TheLastColumnTakesTheRestOfTheListAtTheDesignedSize) {
    test::UiEnvironment environment;
    const ListView view =
        ShowAndRead(environment.Session(), {"Descrizione=150", "Valore=150"}, {"Nome|Servizio", "Marche||x", "Solo"});
    EXPECT_EQ(view.Size, QSize(340, 274));
    // The list is 16 narrower than the box: 340 gives 324. The last column takes what the others
    // leave, less 6, so 324 - 150 - 6 = 168.
    EXPECT_EQ(view.Widths, (std::vector<int>{0, 150, 324 - 150 - 6}));
    EXPECT_EQ(view.Headers, (QStringList{"", "Descrizione", "Valore"}));
    // Each part lands in its column; an empty part stays an empty cell, a missing one leaves the cell empty.
    ASSERT_EQ(view.Rows.size(), 3u);
    EXPECT_EQ(view.Rows[0], (QStringList{"", "Nome", "Servizio"}));
    // "Marche||x" fills only two columns, so its third part is dropped.
    EXPECT_EQ(view.Rows[1], (QStringList{"", "Marche", ""}));
    EXPECT_EQ(view.Rows[2], (QStringList{"", "Solo", ""}));
}

TEST(MsgListDialogTest, ColumnsWithoutAWidthAndAGivenSize) {
    test::UiEnvironment environment;
    const ListView view =
        ShowAndRead(environment.Session(), {"A", "B=abc", "C=20", "D"}, {"<b>1</b>|2|3|4|5"}, 500, 400);
    EXPECT_EQ(view.Size, QSize(500, 400));
    const int listWidth = 500 - 16;
    // Columns with no width, or with a width that is not a number, get 50, and C keeps its 20. The
    // last column gets 484 - 120 - 6 = 358.
    EXPECT_EQ(view.Widths, (std::vector<int>{0, 50, 50, 20, listWidth - 120 - 6}));
    // Markup is kept as plain cell text, and the fifth part has no column, so it is dropped.
    EXPECT_EQ(view.Rows[0], (QStringList{"", "<b>1</b>", "2", "3", "4"}));
}

} // namespace
} // namespace qo
