/*
 * Tests the list lookup dialog opened by ShowListLockUp. It returns true, and overwrites the
 * caller's value, only when a row is confirmed. Each test queues a one-shot handler that drives
 * the search edit, grid and buttons by object name, and checks run after Pick returns. Pick always
 * offers the same four device names.
 */
#include "ui/list_lock_up.h"

#include "core/messages/message_dialogs.h"
#include "support/ui/modal_dialog_driver.h"
#include "support/ui/ui_environment.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTableView>

#include <gtest/gtest.h>

namespace qo {
namespace {

using test::ModalDialogDriver;

class ListLockUpTest : public testing::Test {
protected:
    // value is both input and output: its starting text picks the first current row, and it
    // receives the choice on confirmation.
    bool Pick(std::string& value) {
        return ShowListLockUp(nullptr, &environment_.Session(), "Selezione dispositivo", "Dispositivi",
                              {"Token Beta", "token alfa", "Smartcard Gamma", "Token Delta"}, value);
    }

    // Text of the grid's current index, which is read even when the search edit has focus.
    static QString Current(QWidget& dialog) {
        const QModelIndex index = ModalDialogDriver::Find<QTableView>(dialog, "gridValues")->currentIndex();
        return index.data().toString();
    }

    test::UiEnvironment environment_;
};

TEST_F(ListLockUpTest, TheGridFillsItsWidthAndTheWindowKeepsItsMinimumSize) {
    QSize minimum;
    std::vector<std::pair<int, int>> columnAndViewport;
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        minimum = dialog.minimumSize();
        auto* grid = ModalDialogDriver::Find<QTableView>(dialog, "gridValues");
        // The minimum width 360 and a wider 700. At each, the last column must end exactly at the
        // viewport's right edge.
        for (const int width : {360, 700}) {
            dialog.resize(width, 400);
            // Lets layout and column stretching settle before measuring.
            QApplication::processEvents();
            columnAndViewport.emplace_back(grid->columnViewportPosition(grid->model()->columnCount() - 1) +
                                               grid->columnWidth(grid->model()->columnCount() - 1),
                                           grid->viewport()->width());
        }
        ModalDialogDriver::Click(dialog, "buttonCancel");
    });
    std::string value;
    Pick(value);
    EXPECT_EQ(minimum, QSize(360, 340));
    for (const auto& [columnEnd, viewport] : columnAndViewport) {
        EXPECT_EQ(columnEnd, viewport);
    }
    EXPECT_EQ(columnAndViewport.size(), 2u);
}

TEST_F(ListLockUpTest, StartsOnTheValueGivenAndMovesWithTheArrowKeys) {
    QStringList seen;
    QString typed;
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        seen << Current(dialog);
        ModalDialogDriver::PressKey(dialog, "editSearch", Qt::Key_Down);
        seen << Current(dialog);
        ModalDialogDriver::PressKey(dialog, "editSearch", Qt::Key_Up);
        ModalDialogDriver::PressKey(dialog, "editSearch", Qt::Key_Up);
        seen << Current(dialog);
        typed = ModalDialogDriver::Find<QLineEdit>(dialog, "editSearch")->text();
        ModalDialogDriver::Click(dialog, "buttonOK");
    });
    // Sorted ignoring case, the rows run Smartcard Gamma, token alfa, Token Beta, Token Delta.
    // "TOKEN B" starts on Token Beta. Down reaches Token Delta, and two Ups pass Token Beta back
    // to token alfa.
    std::string value = "TOKEN B";
    EXPECT_TRUE(Pick(value));
    EXPECT_EQ(seen, (QStringList{"Token Beta", "Token Delta", "token alfa"}));
    EXPECT_TRUE(typed.isEmpty()) << "the arrow keys leave the search text alone";
    EXPECT_EQ(value, "token alfa");
}

TEST_F(ListLockUpTest, FilteringAndDoubleClicks) {
    int emptyRows = -1;
    bool stillOpen = false;
    int allRows = 0;
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        auto* grid = ModalDialogDriver::Find<QTableView>(dialog, "gridValues");
        ModalDialogDriver::TypeText(dialog, "editSearch", "zz");
        emptyRows = grid->model()->rowCount();
        // One event serves both double-clicks at viewport point (5, 5), which lies in the first
        // row whenever any row is shown.
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(5, 5),
                                grid->viewport()->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::LeftButton,
                                Qt::NoModifier);
        // Sent while "zz" leaves no rows, so there is nothing to pick.
        QApplication::sendEvent(grid->viewport(), &doubleClick);
        stillOpen = dialog.isVisible();
        ModalDialogDriver::Find<QLineEdit>(dialog, "editSearch")->clear();
        allRows = grid->model()->rowCount();
        ModalDialogDriver::TypeText(dialog, "editSearch", "gam");
        // Now "gam" leaves only Smartcard Gamma. The double-click confirms it and ends the modal
        // run, so no button click follows.
        QApplication::sendEvent(grid->viewport(), &doubleClick);
    });
    std::string value;
    EXPECT_TRUE(Pick(value));
    EXPECT_EQ(emptyRows, 0);
    EXPECT_TRUE(stillOpen) << "a double-click on an empty list does not close it";
    EXPECT_EQ(allRows, 4);
    EXPECT_EQ(value, "Smartcard Gamma");
}

TEST_F(ListLockUpTest, CancelAndEscLeaveTheValue) {
    // Both ways out must return false and leave the caller's value untouched.
    for (const bool escape : {false, true}) {
        ModalDialogDriver::OnNextModal([escape](QWidget& dialog) {
            if (escape) {
                ModalDialogDriver::PressKey(dialog, "editSearch", Qt::Key_Escape);
            } else {
                ModalDialogDriver::Click(dialog, "buttonCancel");
            }
        });
        std::string value = "Token";
        EXPECT_FALSE(Pick(value));
        EXPECT_EQ(value, "Token");
    }
}

TEST_F(ListLockUpTest, OkWithNothingShownConfirmsNothing) {
    ModalDialogDriver::OnNextModal([](QWidget& dialog) {
        // The search matches nothing, so OK has no current row to confirm and the call returns
        // false.
        ModalDialogDriver::TypeText(dialog, "editSearch", "nessuno");
        ModalDialogDriver::Click(dialog, "buttonOK");
    });
    std::string value = "prima";
    EXPECT_FALSE(Pick(value));
    EXPECT_EQ(value, "prima");
}

} // namespace
} // namespace qo
