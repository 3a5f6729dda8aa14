#pragma once

#include <QTimer>
#include <QWidget>

namespace qo {

// A small spinning mark that tells the user the program is at work; it turns from its creation on.
class TBusyIndicator : public QWidget {
    Q_OBJECT

public:
    explicit TBusyIndicator(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer_;
    int step_ = 0;
};

} // namespace qo
