#pragma once

#include "core/messages/ui_port.h"

#include <string>

class QWidget;

namespace qo {

// For the UI port's BrowseForFolder: the program's own folder dialog (folders only), with the request's status
// text above the folders. The showing handler runs just before the dialog shows; when it asks, the dialog is
// put on top once, two seconds after it shows.
bool ShowFolderDialog(QWidget* owner, const BrowseForFolderRequest& request, std::string& folder);

} // namespace qo
