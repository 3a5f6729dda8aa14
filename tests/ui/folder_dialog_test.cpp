/*
 * Tests the folder picker opened through the data module, and the request hook that can stop the
 * picker from showing. The first test registers a one-shot handler for the next modal window
 * before the call that blocks in it. That handler inspects the QFileDialog, points it at a fresh
 * temporary folder and accepts it, and the caller's result is checked afterwards. The second test
 * checks that a refusing hook leaves the caller's string as it was.
 */
#include "ui/folder_dialog.h"

#include "app/data_module.h"
#include "support/temp_environment.h"
#include "support/ui/modal_dialog_driver.h"
#include "support/ui/ui_environment.h"
#include "ui/stay_on_top.h"
#include "ui/window_helpers.h"
#include "ui_test_application.h"

#include <QFileDialog>

#include <gtest/gtest.h>

#include <filesystem>

namespace qo {
namespace {

using test::ModalDialogDriver;
using test::UiTestApplication;

TEST(FolderDialogTest, TheDataModulesDialogPicksAFolderAndComesOnTop) {
    test::UiEnvironment environment;
    test::TempDir root;
    const std::filesystem::path archive = root.Path() / "archivio";
    std::filesystem::create_directory(archive);
    bool foldersOnly = false;
    QString statusText;
    bool onTop = false;
    // The handler runs inside FolderDialog1Execute's modal loop, so it must be registered before
    // that call. The flags it captures are checked only once the loop has returned.
    ModalDialogDriver::OnNextModal([&](QWidget& dialog) {
        auto* folderDialog = qobject_cast<QFileDialog*>(&dialog);
        ASSERT_NE(folderDialog, nullptr);
        foldersOnly =
            folderDialog->fileMode() == QFileDialog::Directory && folderDialog->testOption(QFileDialog::ShowDirsOnly);
        statusText = folderDialog->labelText(QFileDialog::LookIn);
        // The timeout is the stay-on-top delay plus 2000 ms, so a dialog raised only after that
        // delay still counts as on top.
        onTop = UiTestApplication::WaitFor([&] { return StaysOnTop(&dialog); }, kStayOnTopDelayMs + 2000);
        folderDialog->setDirectory(QString::fromStdString(archive.string()));
        static_cast<QDialog*>(folderDialog)->accept(); // the dialog's own accept, as its OK button runs it
    });
    std::string folder;
    EXPECT_TRUE(GetTDM(environment.Session()).FolderDialog1Execute(folder));
    // Compared as paths, element by element, rather than as raw strings.
    EXPECT_EQ(std::filesystem::path(folder), archive);
    EXPECT_TRUE(foldersOnly);
    EXPECT_EQ(statusText, "Selezionare una cartella di destinazione:");
    EXPECT_TRUE(onTop);
}

TEST(FolderDialogTest, AHandlerThatRefusesKeepsTheDialogClosed) {
    test::UiEnvironment environment;
    BrowseForFolderRequest request;
    request.Session = &environment.Session();
    request.ShouldShow = [](FolderDialogShowing& showing) {
        showing.Show = false;
    };
    std::string folder = "prima";
    // A null parent is enough because the hook sets Show to false first. The false result and the
    // unchanged "prima" show that the dialog never ran.
    EXPECT_FALSE(ShowFolderDialog(nullptr, request, folder));
    EXPECT_EQ(folder, "prima");
}

} // namespace
} // namespace qo
