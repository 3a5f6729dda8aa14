#pragma once

#include "core/messages/ui_port.h"
#include "ui/stay_on_top.h"

#include <QFileDialog>

#include <string>

namespace qo {

// The open-file dialog that keeps itself on top and in the foreground while it is shown.
class TOpenDialogOnTop : public QFileDialog {
    Q_OBJECT
public:
    explicit TOpenDialogOnTop(QWidget* owner = nullptr);

    TStayOnTop& StayOnTop() { return stayOnTop_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TStayOnTop stayOnTop_;
};

// The dialog's name filter for a request's filter entry: "description (patterns)", every pattern in lower and
// in upper case, since file names here tell the two apart ("File certificato (*.pfx *.PFX)").
QString OpenDialogNameFilter(const std::string& filter);

// Shows the dialog for the UI port's ShowOpenDialog: true with the chosen file's path.
bool ShowOpenDialogOnTop(QWidget* owner, const OpenDialogRequest& request, std::string& fileName);

} // namespace qo
