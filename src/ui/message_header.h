#pragma once

#include <QLabel>
#include <QWidget>

namespace qo {

// The white band at the top of the message and list boxes ("Panel1"): the icon ("Image") and the header line
// ("labelTitle"), both plain text.
class TMessageHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 49;

    explicit TMessageHeader(QWidget* parent);

    void SetTitle(const QString& title) { labelTitle_.setText(title); }
    void SetIcon(int iconKind, bool withExtras);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel image_;
    QLabel labelTitle_;
};

} // namespace qo
