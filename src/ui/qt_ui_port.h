/*
 * Declares the Qt implementation of the UI port. Each override maps one request type to a form and
 * returns its answer through the return value or the reference arguments. The object holds the
 * single progress window through a unique_ptr, so it cannot be copied.
 */
#pragma once

#include "core/messages/ui_port.h"

#include <memory>

namespace qo {

// A forward declaration is enough because the header only holds a pointer to the window.
class TformProgress;

// The Qt windows behind the UI port. main() installs one after the application object exists; it owns the
// program's one progress window.
class TQtUiPort : public IUiPort {
public:
    TQtUiPort();
    // Defined in the source file, where TformProgress is complete; a unique_ptr to an incomplete
    // type cannot be destroyed here.
    ~TQtUiPort() override;
    TQtUiPort(const TQtUiPort&) = delete;
    TQtUiPort& operator=(const TQtUiPort&) = delete;

    MsgDialogAnswer ShowMsgDialog(const MsgDialogRequest& request) override;
    void ShowMsgListDialog(const MsgListDialogRequest& request) override;
    bool ShowListLockUp(const ListLockUpRequest& request, std::string& value) override;
    bool EditAccessData(const AccessDataRequest& request, std::string& user, std::string& password) override;
    SelectCardReaderAnswer SelectCardReader(const SelectCardReaderRequest& request) override;
    bool ShowCertificateChoice(const CertificateChoiceRequest& request, int& index) override;
    bool ShowPinDialog(const PinDialogRequest& request, std::string& pin) override;
    bool ShowCertPasswordDialog(const CertPasswordDialogRequest& request, std::string& password) override;
    bool ShowMangePinDialog(const MangePinDialogRequest& request, std::string& oldOrPuk, std::string& newPin) override;
    bool BrowseForFolder(const BrowseForFolderRequest& request, std::string& folder) override;
    TimestampDialogAnswer ShowTimestampDialog(const TimestampDialogRequest& request) override;
    bool ShowOpenDialog(const OpenDialogRequest& request, std::string& fileName) override;
    bool ShowRemoteCredentials(const RemoteCredentialsRequest& request, std::string& user, std::string& password,
                               std::string& otp) override;
    bool AskRegistrationUser(const RegistrationUserRequest& request, std::string& name) override;
    bool ShowOrvantaSignCredentials(const OrvantaSignCredentialsRequest& request, std::string& user,
                                    std::string& password, std::string& otp, int& otpType) override;
    int ShowArchiveForm(const ArchiveFormRequest& request) override;
    bool ShowPersonDialog(const PersonDialogRequest& request, std::string& taxCode, std::string& name) override;
    // Of the progress routines, CloseProgressWindow only hides the window and keeps it for reuse,
    // while HideProgressWindow hides and destroys it.
    void ShowProgressWindow(TQoMemorySession& session, const std::string& text, bool centre) override;
    void CloseProgressWindow() override;
    void HideProgressWindow() override;
    bool IsProgressWindowVisible() const override;

    // The progress window while it exists.
    TformProgress* ProgressWindow() const { return progress_.get(); }

private:
    // Null until the first ShowProgressWindow and again after each HideProgressWindow.
    std::unique_ptr<TformProgress> progress_;
};

} // namespace qo
