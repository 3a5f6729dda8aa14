/*
 * Answers each UI port request with a Qt form. Every method turns the request's owner into a
 * widget and then either passes it to the form's own show routine or creates the form, calls Setup
 * with the request and shows it modally, reading any answers before the form object goes away. The
 * progress window is the only form kept between calls: ShowProgressWindow creates it on first use,
 * CloseProgressWindow hides it, and HideProgressWindow destroys it.
 */
#include "ui/qt_ui_port.h"

#include "ui/card_reader_form.h"
#include "ui/cert_form.h"
#include "ui/dossiva_form.h"
#include "ui/dossiva_person_form.h"
#include "ui/folder_dialog.h"
#include "ui/form_cert_password.h"
#include "ui/form_mange_pin.h"
#include "ui/form_pin.h"
#include "ui/form_timestamp.h"
#include "ui/list_lock_up.h"
#include "ui/msg_dialog.h"
#include "ui/msg_list_dialog.h"
#include "ui/open_dialog_on_top.h"
#include "ui/orvanta_sign_credentials_form.h"
#include "ui/progress_window.h"
#include "ui/remote_signature_credentials_form.h"
#include "ui/scribant_ra_credentials_form.h"
#include "ui/user_authentication_params.h"

#include <QApplication>

namespace qo {

namespace {

// The owner window of a request as the window system knows it; nullptr for none.
QWidget* OwnerWidget(ISessionForm* owner) {
    // A null owner, or one that is not a widget, gives nullptr, and the form opens without a
    // parent window.
    return dynamic_cast<QWidget*>(owner);
}

} // namespace

TQtUiPort::TQtUiPort() = default;

TQtUiPort::~TQtUiPort() = default;

MsgDialogAnswer TQtUiPort::ShowMsgDialog(const MsgDialogRequest& request) {
    auto dialog = TformBase::Create<TformMsgDialog>(OwnerWidget(request.Owner), request.Session);
    dialog->Setup(request);
    const int result = dialog->ShowModal();
    // The tick of the "don't show again" box is read after ShowModal returns, while the dialog
    // object still exists, and travels back with the button result.
    return {result, dialog->NotShowAgainTicked()};
}

void TQtUiPort::ShowMsgListDialog(const MsgListDialogRequest& request) {
    auto dialog = TformBase::Create<TformMsgListDialog>(OwnerWidget(request.Owner), request.Session);
    dialog->Setup(request);
    dialog->ShowModal();
}

bool TQtUiPort::ShowListLockUp(const ListLockUpRequest& request, std::string& value) {
    auto dialog = TformBase::Create<TformListLockUp>(OwnerWidget(request.Owner), request.Session);
    dialog->Setup(request);
    // Any result other than OK, including closing the window, returns false and leaves value as it
    // was.
    if (dialog->ShowModal() != mrOk) {
        return false;
    }
    std::optional<std::string> chosen = dialog->CurrentValue();
    // OK with nothing chosen also returns false; value is written only when both checks pass.
    if (!chosen) {
        return false;
    }
    value = std::move(*chosen);
    return true;
}

bool TQtUiPort::EditAccessData(const AccessDataRequest& request, std::string& user, std::string& password) {
    return ShowUserAuthenticationParams(OwnerWidget(request.Owner), request.Session, user, password);
}

SelectCardReaderAnswer TQtUiPort::SelectCardReader(const SelectCardReaderRequest& request) {
    return ShowCardReaderDialog(OwnerWidget(request.Owner), request);
}

bool TQtUiPort::ShowCertificateChoice(const CertificateChoiceRequest& request, int& index) {
    return ShowCertForm(OwnerWidget(request.Owner), request.Session, request.Items, index);
}

bool TQtUiPort::ShowPinDialog(const PinDialogRequest& request, std::string& pin) {
    return ShowFormPin(OwnerWidget(request.Owner), request, pin);
}

bool TQtUiPort::ShowCertPasswordDialog(const CertPasswordDialogRequest& request, std::string& password) {
    return ShowFormCertPassword(OwnerWidget(request.Owner), request.Session, password);
}

bool TQtUiPort::ShowMangePinDialog(const MangePinDialogRequest& request, std::string& oldOrPuk, std::string& newPin) {
    return ShowFormMangePin(OwnerWidget(request.Owner), request.Session, request.Kind, oldOrPuk, newPin);
}

bool TQtUiPort::BrowseForFolder(const BrowseForFolderRequest& request, std::string& folder) {
    return ShowFolderDialog(OwnerWidget(request.Owner), request, folder);
}

TimestampDialogAnswer TQtUiPort::ShowTimestampDialog(const TimestampDialogRequest& request) {
    return ShowFormTimestamp(OwnerWidget(request.Owner), request);
}

bool TQtUiPort::ShowOpenDialog(const OpenDialogRequest& request, std::string& fileName) {
    return ShowOpenDialogOnTop(OwnerWidget(request.Owner), request, fileName);
}

bool TQtUiPort::ShowRemoteCredentials(const RemoteCredentialsRequest& request, std::string& user, std::string& password,
                                      std::string& otp) {
    return ShowFormQOServiceRemoteSignatureCredentials(OwnerWidget(request.Owner), request, user, password, otp);
}

bool TQtUiPort::AskRegistrationUser(const RegistrationUserRequest& request, std::string& name) {
    return ShowFormScribantRAServicesCredentials(OwnerWidget(request.Owner), request.Session, name);
}

bool TQtUiPort::ShowOrvantaSignCredentials(const OrvantaSignCredentialsRequest& request, std::string& user,
                                           std::string& password, std::string& otp, int& otpType) {
    return ShowFormQOServiceOrvantaSignCredentials(OwnerWidget(request.Owner), request, user, password, otp, otpType);
}

int TQtUiPort::ShowArchiveForm(const ArchiveFormRequest& request) {
    // Dereferences Form, so the request must carry one.
    return ShowFormQOServiceDossiva(OwnerWidget(request.Owner), request.Session, *request.Form);
}

bool TQtUiPort::ShowPersonDialog(const PersonDialogRequest& request, std::string& taxCode, std::string& name) {
    return ShowFormQOServiceDossivaAnag(OwnerWidget(request.Owner), request.Session, taxCode, name);
}

void TQtUiPort::ShowProgressWindow(TQoMemorySession& session, const std::string& text, bool centre) {
    // Created only on the first call, with that call's session; later calls reuse the same window
    // whatever session they pass.
    if (!progress_) {
        progress_ = TformBase::Create<TformProgress>(nullptr, &session);
    }
    if (centre) {
        // Without centring, the window stays where it was last shown.
        progress_->CentreOnScreen();
    }
    progress_->SetMessage(text);
    // Setting the text before showing means the first paint already shows the new message.
    progress_->ShowAndPaint();
}

void TQtUiPort::CloseProgressWindow() {
    if (progress_) {
        // Only hides: the object and its last message stay, and the next ShowProgressWindow shows
        // the same window again.
        progress_->hide();
    }
}

void TQtUiPort::HideProgressWindow() {
    if (!progress_) {
        return;
    }
    progress_->hide();
    // Destroys the window, so the next ShowProgressWindow builds a new one.
    progress_.reset();
    // Repaints the active window at once so the area the progress window covered does not stay
    // stale while the GUI thread is busy.
    if (QWidget* active = QApplication::activeWindow()) {
        active->repaint();
    }
}

bool TQtUiPort::IsProgressWindowVisible() const {
    // False both before the window exists and after HideProgressWindow has destroyed it.
    return progress_ && progress_->isVisible();
}

} // namespace qo
