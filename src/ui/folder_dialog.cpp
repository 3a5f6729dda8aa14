/*
 * Shows a non-native, folders-only picker for a browse request and returns the chosen path. The
 * request's ShouldShow callback can cancel the dialog or ask for it to be put on top before exec
 * runs.
 */
#include "ui/folder_dialog.h"

#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "ui/stay_on_top.h"

#include <QFileDialog>

namespace qo {

bool ShowFolderDialog(QWidget* owner, const BrowseForFolderRequest& request, std::string& folder) {
    QFileDialog dialog(owner);
    dialog.setObjectName("FolderDialog1");
    // The program's own dialog window, so that it can be put on top.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::LookIn, QString::fromStdString(request.StatusText));
    // An empty folder leaves the dialog's default starting directory.
    if (!request.Folder.empty()) {
        dialog.setDirectory(QString::fromStdString(request.Folder));
    }
    FolderDialogShowing showing;
    if (request.ShouldShow) {
        request.ShouldShow(showing);
    }
    // Without a ShouldShow callback, the default values of FolderDialogShowing decide whether the
    // dialog appears.
    if (!showing.Show) {
        return false;
    }
    if (showing.StayOnTop) {
        TQoMemorySession* session = request.Session;
        StayOnTopLater(&dialog, showing.Topmost,
                       [session] { return session && session->GetSettingOptions().GetEXPERT_TOPMOST_UNMANAGED(); });
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    folder = dialog.selectedFiles().front().toStdString();
    return true;
}

} // namespace qo
