#pragma once

#include "ui/stay_on_top.h"

#include <QFileDialog>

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

} // namespace qo
