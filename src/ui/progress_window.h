#pragma once

#include "ui/busy_indicator.h"
#include "ui/form_base.h"

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace qo {

// The small stay-on-top window that tells the user a long step is under way. The program has at most one,
// which the UI port owns and shows through the progress routines.
class TformProgress : public TformBase {
    Q_OBJECT

public:
    explicit TformProgress(QWidget* owner = nullptr, TQoMemorySession* session = nullptr);

    void SetMessage(const std::string& text);
    QString Message() const { return labelMessage_.text(); }
    // Shows the window when it is hidden and paints it at once, so the text is on screen while the GUI thread
    // stays busy with the step that follows.
    void ShowAndPaint();

protected:
    bool HandsOverProgress() const override { return false; }
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget panel_;
    TBusyIndicator busy_;
    QLabel labelMessage_;
    QProgressBar progressBar_;
};

} // namespace qo
