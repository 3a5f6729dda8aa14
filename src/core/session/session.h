#pragma once

#include "core/session/session_companions.h"
#include "core/session/session_form.h"
#include "core/settings/setting_session.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace qo {

class TParamsEx;
class TQoMemory;
class TQOStorage;
class TReaders;
class TSettingOptions;
class TX509Certificate;
struct TSessionBitmap;
struct TSignatureStroke;

using TStrokeEvent = std::function<void(TQoMemorySession& session, const TSignatureStroke& stroke)>;
using TBitmapsEvent = std::function<void(TQoMemorySession& session, const TSessionBitmap& bitmap)>;
using TPasswordRequestEvent =
    std::function<void(TQoMemorySession& session, std::string& value, bool retry, bool& cancelled, bool& handled)>;
using TCredentialsRequestEvent = std::function<void(TQoMemorySession& session, std::string& user, std::string& password,
                                                    std::string& oneTimePassword, bool& cancelled, bool& handled)>;
using TReaderSelectionEvent =
    std::function<void(TQoMemorySession& session, TReaders& readers, int& index, bool& cancelled, bool& handled)>;
using TPKCS11LibraryRequestEvent =
    std::function<void(TQOStorage* storage, const std::string& atr, std::string& library)>;
using TCancelEvent = std::function<void(TQoMemorySession& session)>;

// The context that every window, dialog and foundation routine works in. It creates its companions on first
// use and frees them with itself; a getter never consults the parent. A child session answers the host
// events and the current modal form with its parent's, exactly one level up. The parent and the current form
// are held weakly: a parent freed first, or a form already closed, is never used.
//
// Sessions live in a std::shared_ptr (made by Create or CreateWithParent) so that children can hold their
// parent, and windows the session they were given, weakly; the maker keeps the one owning pointer. GUI thread only,
// except that the settings may read the parameters from the folder dialog's stay-on-top thread.
class TQoMemorySession : public ISettingSession, public std::enable_shared_from_this<TQoMemorySession> {
    struct Passkey {};

public:
    // A session without parent; a window's own session is made so and owned by the window.
    static std::shared_ptr<TQoMemorySession> Create();
    // A session with a parent (or none); a parent's two certificate slots are copied into the new session.
    static std::shared_ptr<TQoMemorySession> CreateWithParent(const std::shared_ptr<TQoMemorySession>& parent);

    explicit TQoMemorySession(Passkey);
    ~TQoMemorySession() override;
    TQoMemorySession(const TQoMemorySession&) = delete;
    TQoMemorySession& operator=(const TQoMemorySession&) = delete;

    // Companions, created on first use.
    IDataModule& GetDM();
    TParamsEx& ParamsEx();
    // The settings, in the store that the start-up values choose when they are first asked for.
    TSettingOptions& GetSettingOptions();
    ITerminalServerBridge& TerminalServer();
    TQoMemory& GetMemory();

    // True when the session was made with a parent.
    bool IsChild() const { return madeWithParent_; }
    // The parent while it lives; nullptr for a root session or a parent that is gone.
    std::shared_ptr<TQoMemorySession> Parent() const { return parent_.lock(); }

    // Host events. The getters answer the parent's own value in a child session (empty when the parent is
    // gone) and the session's own value otherwise.
    TStrokeEvent OnStroke;
    TBitmapsEvent OnBitmaps;
    TPasswordRequestEvent OnPasswordRequest;
    TCredentialsRequestEvent OnCredentialsRequest;
    TReaderSelectionEvent OnReaderSelection;
    TPKCS11LibraryRequestEvent OnPKCS11LibraryRequest;
    TCancelEvent OnCancel;

    TStrokeEvent GetStrokeEvent() const { return LookUp(&TQoMemorySession::OnStroke); }
    TBitmapsEvent GetBitmapsEvent() const { return LookUp(&TQoMemorySession::OnBitmaps); }
    TPasswordRequestEvent GetOnPasswordRequest() const { return LookUp(&TQoMemorySession::OnPasswordRequest); }
    TCredentialsRequestEvent GetOnCredentialsRequest() const { return LookUp(&TQoMemorySession::OnCredentialsRequest); }
    TReaderSelectionEvent GetOnReaderSelection() const { return LookUp(&TQoMemorySession::OnReaderSelection); }
    TPKCS11LibraryRequestEvent GetOnPKCS11LibraryRequest() const {
        return LookUp(&TQoMemorySession::OnPKCS11LibraryRequest);
    }

    // The modal window a host currently shows for the session.
    void SetCurrentForm(std::weak_ptr<ISessionForm> form) { currentForm_ = std::move(form); }
    std::shared_ptr<ISessionForm> GetCurrentForm() const { return LookUp(&TQoMemorySession::currentForm_).lock(); }

    // Cancels the current modal form (modal result 2) and then calls the session's own OnCancel.
    void CancelCurrentForm();
    // Forward pen data to the host when the parameters' canvas area fits and is set.
    void NotifyStroke(const TSignatureStroke& stroke);
    void NotifyBitmaps(const TSessionBitmap& bitmap, const TSessionBitmap* fittedBitmap = nullptr);

    // The two certificates of biometric signing. A getter creates an empty certificate on first use; a
    // setter copies a non-empty certificate, private key included, and frees the slot when given none or an
    // empty one.
    TX509Certificate& GetBiometricDataPdfSignerCert();
    TX509Certificate& GetBiometricDataSignerCert();
    void SetBiometricDataPdfSignerCert(const TX509Certificate* certificate);
    void SetBiometricDataSignerCert(const TX509Certificate* certificate);
    bool BiometricDataPdfSignerCertExists() const;
    bool BiometricDataSignerCertExists() const;

    // The session as its settings see it.
    const ISettingParamSource& SettingParams() override;
    // Switches the data module's translations to the session's language; without a data module there are
    // none to switch.
    void ApplyLanguage() override;

private:
    template <typename Field> Field LookUp(Field TQoMemorySession::*field) const {
        if (!madeWithParent_) {
            return this->*field;
        }
        const auto parent = parent_.lock();
        return parent ? (*parent).*field : Field{};
    }
    bool CanvasAreaFits();

    std::weak_ptr<TQoMemorySession> parent_;
    bool madeWithParent_ = false;
    std::mutex paramsMutex_; // the settings may first ask for the parameters on the stay-on-top thread
    // The companions, in the order of their release in the destructor.
    std::unique_ptr<IDataModule> dataModule_;
    std::unique_ptr<TParamsEx> params_;
    std::unique_ptr<TSettingOptions> settings_;
    std::unique_ptr<ITerminalServerBridge> terminalServer_;
    std::unique_ptr<TX509Certificate> pdfSignerCert_;
    std::unique_ptr<TX509Certificate> signerCert_;
    std::unique_ptr<TQoMemory> memory_;
    std::weak_ptr<ISessionForm> currentForm_;
};

// The session a routine works in: the caller's, or a parentless session made for this call when the caller
// gave none, freed when the object goes.
class TSessionOrTemporary {
public:
    explicit TSessionOrTemporary(TQoMemorySession* session)
        : temporary_(session ? nullptr : TQoMemorySession::Create()), session_(session ? session : temporary_.get()) {}

    TQoMemorySession& operator*() const { return *session_; }
    TQoMemorySession* operator->() const { return session_; }
    bool IsTemporary() const { return temporary_ != nullptr; }

private:
    std::shared_ptr<TQoMemorySession> temporary_;
    TQoMemorySession* session_;
};

} // namespace qo
