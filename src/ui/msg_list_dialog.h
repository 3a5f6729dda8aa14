#pragma once

#include "core/messages/ui_port.h"
#include "ui/form_base.h"
#include "ui/message_header.h"

#include <QPushButton>
#include <QTreeWidget>

namespace qo {

// A box with a header, an icon and a read-only report list (the time-stamp credit). Every cell is plain text.
class TformMsgListDialog : public TformBase {
    Q_OBJECT

public:
    // A column given without a valid width, and one given without "=".
    static constexpr int kDefaultColumnWidth = 50;

    explicit TformMsgListDialog(QWidget* owner = nullptr, TQoMemorySession* session = nullptr);

    void Setup(const MsgListDialogRequest& request);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The list is anchored on all sides, the OK button to the right and bottom.
    void LayOut();
    void SetColumns(const std::vector<std::string>& columns);
    void SetRows(const std::vector<std::string>& rows);

    TMessageHeader header_;
    QTreeWidget listviewValue_;
    QPushButton buttonOk_;
};

} // namespace qo
