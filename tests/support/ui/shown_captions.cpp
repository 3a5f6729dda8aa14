#include "support/ui/shown_captions.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qo::test {

namespace {

// One caption on screen, and how to take its text away and give it back.
struct Caption {
    ShownCaption shown;
    QWidget* control = nullptr;
    std::function<void(const QString&)> setText;
    QString text;
};

QString ShownText(const QLabel& label) {
    const bool rich =
        label.textFormat() == Qt::RichText || (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
    return rich ? QTextDocumentFragment::fromHtml(label.text()).toPlainText() : label.text();
}

void Add(std::vector<Caption>& captions, QWidget& control, const QString& name, const QString& text,
         std::function<void(const QString&)> setText) {
    if (text.isEmpty()) {
        return;
    }
    captions.push_back({(name + QStringLiteral(": ") + text).toStdString(), &control, std::move(setText), text});
}

std::vector<Caption> Captions(QWidget& window) {
    std::vector<Caption> captions;
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (!control->isVisibleTo(&window)) {
            continue;
        }
        const QString name = control->objectName();
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            Add(captions, *control, name, button->text(), [button](const QString& text) { button->setText(text); });
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            Add(captions, *control, name, ShownText(*label), [label](const QString& text) { label->setText(text); });
        } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
            Add(captions, *control, name, group->title(), [group](const QString& text) { group->setTitle(text); });
        } else if (auto* header = qobject_cast<QHeaderView*>(control); header && header->model()) {
            QAbstractItemModel* model = header->model();
            const Qt::Orientation orientation = header->orientation();
            const QString list = header->parentWidget() ? header->parentWidget()->objectName() : QString();
            for (int section = 0; section < header->count(); ++section) {
                if (header->isSectionHidden(section)) {
                    continue;
                }
                Add(captions, *control, list + QStringLiteral(".Column") + QString::number(section),
                    model->headerData(section, orientation).toString(),
                    [model, section, orientation](const QString& text) {
                        model->setHeaderData(section, orientation, text);
                    });
            }
        }
    }
    return captions;
}

} // namespace

std::vector<ShownCaption> ShownCaptions(QWidget& window) {
    std::vector<ShownCaption> shown;
    for (const Caption& caption : Captions(window)) {
        shown.push_back(caption.shown);
    }
    std::sort(shown.begin(), shown.end());
    return shown;
}

void ExpectCaptionsShown(QWidget& window, std::vector<ShownCaption> expected) {
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ShownCaptions(window), expected) << "in " << window.metaObject()->className();
    for (Caption& caption : Captions(window)) {
        const QImage withText = caption.control->grab().toImage();
        caption.setText(QString());
        const QImage withoutText = caption.control->grab().toImage();
        caption.setText(caption.text);
        EXPECT_NE(withText, withoutText) << caption.shown << ": the text is not painted";
    }
}

} // namespace qo::test
