/*
 * An open-file dialog kept on top by a TStayOnTop member, which is enabled when the dialog is
 * shown and finds no window once the dialog is hidden. Helpers turn a request's
 * "description|pattern;pattern" filter into a Qt name filter and run the dialog modally, returning
 * the chosen path.
 */
#include "ui/open_dialog_on_top.h"

#include <QStringList>

namespace qo {

TOpenDialogOnTop::TOpenDialogOnTop(QWidget* owner) : QFileDialog(owner) {
    // The program's own dialog window, so that it can be kept on top.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    // Only one existing file can be chosen, so selectedFiles holds at most the one path read
    // below.
    setAcceptMode(QFileDialog::AcceptOpen);
    // A closed dialog has no window to keep on top; the timer's ticks then do nothing.
    stayOnTop_.SetOnGetWindow([this]() -> QWidget* { return isVisible() ? this : nullptr; });
}

void TOpenDialogOnTop::showEvent(QShowEvent* event) {
    stayOnTop_.SetEnabled(true);
    QFileDialog::showEvent(event);
}

QString OpenDialogNameFilter(const std::string& filter) {
    const QString entry = QString::fromStdString(filter);
    // "File certificato|*.pfx;*.PFX" gives "File certificato (*.pfx *.PFX)": the second pattern's
    // two spellings are already listed and are skipped. Without '|', or with nothing after it,
    // only the description is returned.
    const qsizetype bar = entry.indexOf(QLatin1Char('|'));
    const QString description = bar < 0 ? entry : entry.left(bar);
    QStringList patterns;
    for (const QString& pattern :
         (bar < 0 ? QString() : entry.mid(bar + 1)).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        for (const QString& spelling : {pattern.toLower(), pattern.toUpper()}) {
            if (!patterns.contains(spelling)) {
                patterns.append(spelling);
            }
        }
    }
    return patterns.isEmpty() ? description
                              : description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

bool ShowOpenDialogOnTop(QWidget* owner, const OpenDialogRequest& request, std::string& fileName) {
    TOpenDialogOnTop dialog(owner);
    dialog.setNameFilter(OpenDialogNameFilter(request.Filter));
    // On cancel, fileName is left as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return false;
    }
    fileName = dialog.selectedFiles().constFirst().toStdString();
    return true;
}

} // namespace qo
