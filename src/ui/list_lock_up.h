#pragma once

#include "core/messages/ui_port.h"
#include "ui/form_base.h"
#include "ui/list_lock_up_model.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <optional>

namespace qo {

// A searchable pick list: typing into the search box shows the values that contain the text; Up and Down in
// the search box move through the list; a double-click on a shown list, or OK, confirms the current value.
class TformListLockUp : public TformBase {
    Q_OBJECT

public:
    explicit TformListLockUp(QWidget* owner = nullptr, TQoMemorySession* session = nullptr);
    ~TformListLockUp() override;

    // Caption, prompt and values; the current row becomes the first value that begins with the request's value
    // (the first row when it is empty or none does).
    void Setup(const ListLockUpRequest& request);
    // The value of the current row; nothing when the list shows no row.
    std::optional<std::string> CurrentValue() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void editSearchChange(const QString& text);
    void SelectRow(int row);
    int CurrentRow() const;

    QLabel labelPrompt_;
    QLineEdit editSearch_;
    TListLockUpModel values_;
    QTableView gridValues_;
    QPushButton buttonOK_;
    QPushButton buttonCancel_;
};

} // namespace qo
