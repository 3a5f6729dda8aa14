/*
 * Builds a fixed-size dialog with a prompt, a list of card readers showing an icon per device
 * kind, and a remember checkbox, plus OK and Cancel buttons mapped to modal results.
 * ShowCardReaderDialog creates the dialog and fills it from the request through Setup. It then
 * shows the dialog modally and returns the modal result, the chosen index and the checkbox state
 * through Answer. Setup replaces the constructor's title and prompt with the request's.
 */
#include "ui/card_reader_form.h"

#include <QApplication>
#include <QStyle>

namespace qo {

namespace {

constexpr int kClientWidth = 393;
constexpr int kClientHeight = 150;

// The picture of a device kind's image index: a card, a remote service, a key store, a file, the user's store.
QIcon DeviceImage(int imageIndex) {
    // Any index other than 2 to 5, including 1, falls back to the drive icon.
    QStyle::StandardPixmap pixmap = QStyle::SP_DriveHDIcon;
    switch (imageIndex) {
    case 2:
        pixmap = QStyle::SP_DriveNetIcon;
        break;
    case 3:
        pixmap = QStyle::SP_FileDialogDetailedView;
        break;
    case 4:
        pixmap = QStyle::SP_DirOpenIcon;
        break;
    case 5:
        pixmap = QStyle::SP_ComputerIcon;
        break;
    default:
        break;
    }
    return QApplication::style()->standardIcon(pixmap);
}

} // namespace

TformCardReader::TformCardReader(QWidget* owner, TQoMemorySession* session)
    : TformBase(owner, session), lPrompt_(this), comboSlot_(this), checkboxLastReader_(this), buttonOK_(this),
      buttonCancel_(this) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetPosition(TPosition::OwnerFormCenter);
    setFixedSize(kClientWidth, kClientHeight);
    setWindowTitle(QStringLiteral("Lettore smart card"));

    lPrompt_.setObjectName(QStringLiteral("lPrompt"));
    lPrompt_.setTextFormat(Qt::PlainText);
    lPrompt_.setText(QStringLiteral("Selezionare il lettore smart card :"));
    lPrompt_.setGeometry(8, 8, kClientWidth - 16, 18);
    comboSlot_.setObjectName(QStringLiteral("comboSlot"));
    comboSlot_.setGeometry(8, 30, kClientWidth - 16, 24);
    checkboxLastReader_.setObjectName(QStringLiteral("checkboxLastReader"));
    checkboxLastReader_.setText(QStringLiteral("Memorizza il dispositivo selezionato"));
    checkboxLastReader_.setGeometry(8, 66, kClientWidth - 16, 20);

    buttonOK_.setObjectName(QStringLiteral("buttonOK"));
    buttonOK_.setText(QStringLiteral("OK"));
    buttonOK_.setDefault(true);
    buttonCancel_.setObjectName(QStringLiteral("buttonCancel"));
    buttonCancel_.setText(QStringLiteral("Annulla"));
    // Buttons sit 8 px from the right and bottom edges. Cancel is at x = 393 - 83 = 310, and OK is
    // 6 px to its left at 393 - 8 - 150 - 6 = 229; both are at y = 150 - 33 = 117.
    buttonCancel_.setGeometry(kClientWidth - 8 - 75, kClientHeight - 33, 75, 25);
    buttonOK_.setGeometry(kClientWidth - 8 - 2 * 75 - 6, kClientHeight - 33, 75, 25);
    // These mappings make each button close the dialog with the given result, which ShowModal
    // returns.
    SetButtonModalResult(buttonOK_, mrOk);
    SetButtonModalResult(buttonCancel_, mrCancel);
    SetCancelButton(&buttonCancel_);
}

void TformCardReader::Setup(const SelectCardReaderRequest& request) {
    setWindowTitle(QString::fromStdString(request.Caption));
    lPrompt_.setText(QString::fromStdString(request.Prompt));
    comboSlot_.clear();
    for (const CardReaderItem& item : request.Items) {
        comboSlot_.addItem(DeviceImage(item.ImageIndex), QString::fromStdString(item.Name));
    }
    // With no items the selection is cleared to -1; otherwise the requested index is clamped into
    // the list, so 5 with three items selects 2 and -1 selects 0.
    comboSlot_.setCurrentIndex(request.Items.empty() ? -1 : std::clamp(request.ItemIndex, 0, comboSlot_.count() - 1));
    checkboxLastReader_.setVisible(request.RememberVisible);
    // A hidden checkbox is never left ticked, so Answer reports false whenever RememberVisible is
    // off.
    checkboxLastReader_.setChecked(request.RememberVisible && request.RememberTicked);
}

SelectCardReaderAnswer TformCardReader::Answer(int modalResult) const {
    // The index is -1 when the list was empty.
    return {modalResult, comboSlot_.currentIndex(), checkboxLastReader_.isChecked()};
}

SelectCardReaderAnswer ShowCardReaderDialog(QWidget* owner, const SelectCardReaderRequest& request) {
    auto dialog = TformBase::Create<TformCardReader>(owner, request.Session);
    dialog->Setup(request);
    // The selection and checkbox are read after the modal loop ends, so they reflect the user's
    // final choice.
    return dialog->Answer(dialog->ShowModal());
}

} // namespace qo
