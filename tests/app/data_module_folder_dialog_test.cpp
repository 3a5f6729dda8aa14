/*
 * Tests that TDM's FolderDialog1Execute asks the UI port for a folder and shows the dialog
 * topmost. It writes the chosen path into its argument only on success, leaving it unchanged when
 * cancelled or when no UI port is set.
 */
#include "app/data_module.h"

#include "support/session_environment.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(DataModuleFolderDialogTest, AsksThePortAndShowsTheDialogTopmost) {
    test::SessionEnvironment environment;
    TDM& dataModule = GetTDM(environment.Session());
    test::FakeUiPort& ui = environment.Ui();
    // Queued answers are used in order: a path first, then a cancel.
    ui.AnswerBrowseForFolder("/home/mario/Documenti");
    ui.AnswerBrowseForFolder(std::nullopt);

    std::string folder = "prima";
    EXPECT_TRUE(dataModule.FolderDialog1Execute(folder));
    EXPECT_EQ(folder, "/home/mario/Documenti");
    EXPECT_FALSE(dataModule.FolderDialog1Execute(folder)) << "cancelled";
    EXPECT_EQ(folder, "/home/mario/Documenti");

    ASSERT_EQ(ui.FolderRequests.size(), 2u);
    EXPECT_EQ(ui.FolderRequests[0].Session, &environment.Session());
    EXPECT_EQ(ui.FolderRequests[0].StatusText, "Selezionare una cartella di destinazione:");
    for (const FolderDialogShowing& showing : ui.FolderShowings) {
        EXPECT_TRUE(showing.Show);
        EXPECT_TRUE(showing.StayOnTop);
        EXPECT_TRUE(showing.Topmost);
    }

    // Without a user interface the dialog answers as cancelled, and the log says so.
    IUiPort* port = SetUiPort(nullptr);
    EXPECT_FALSE(dataModule.FolderDialog1Execute(folder));
    SetUiPort(port);
    EXPECT_EQ(folder, "/home/mario/Documenti");
    EXPECT_NE(environment.ProgramLog().find("BrowseForFolder: no user interface"), std::string::npos);
}

} // namespace
} // namespace qo
