// The data module's signing device: choosing it, opening its storage and its session with the PIN login, the
// PIN unblock with the PUK, and closing them again; a child session borrows its parent's.
#include "app/data_module.h"

#include "common/program_log.h"
#include "common/qo_exception.h"
#include "common/scope_exit.h"
#include "common/secure_wipe.h"
#include "common/text_utils.h"
#include "core/messages/message_layer.h"
#include "core/messages/progress.h"
#include "core/messages/ui_port.h"
#include "core/session/params.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "devices/cards/device_selection.h"
#include "devices/cards/pkcs11/pkcs11_error.h"
#include "devices/cards/pkcs11/pkcs11_session.h"
#include "devices/cards/pkcs11/token_certificate_store.h"

namespace qo {

namespace {

constexpr int kCardReadErrorCode = 2;
constexpr int kNoSmartCardCode = 113;
constexpr int kNoBiometricCertificateCode = 118;
constexpr int kPukUnlockKind = 0;
constexpr int kOtherErrorCode = 1000;
constexpr int kPinLockedLoginError = 1;

} // namespace

// True for a child session that has not switched to a device of its own, unless the
// signature-session reinit option is set.
bool TDM::BorrowsParentDevice() const {
    return session_.IsChild() && !ownDevice_ && !session_.GetSettingOptions().GetEXPERT_REINIT_SIGNATURE_SESSION();
}

TDM* TDM::ParentDataModule() const {
    const std::shared_ptr<TQoMemorySession> parent = session_.Parent();
    // Null when there is no parent, or when the parent's data module is not a TDM.
    return parent ? dynamic_cast<TDM*>(&parent->GetDM()) : nullptr;
}

bool TDM::OpenStorageAndSession(const TCardReaderFilter& filter, bool openSession) {
    bool cancelled = false;
    // The cancelled flag is dropped; callers of this form learn only success or failure.
    return OpenStorage(filter, openSession, cancelled);
}

bool TDM::OpenStorage(const TCardReaderFilter& filter, bool openSession, bool& cancelled) {
    WriteLogLine("TDM.OpenStorage - begin");
    ShowProgress(&session_, Lang().Text("IDS_53"));
    bool result = false;
    cancelled = false;
    // Kept so that OpenSession can later open a device of its own with the same filter.
    deviceFilter_ = filter;
    if (BorrowsParentDevice()) {
        TDM* lender = ParentDataModule();
        // When a session is requested, the parent must hold both its storage and its device
        // session; anything less makes this session use its own device.
        if (lender && lender->Storage && (!openSession || lender->DeviceSession)) {
            BorrowStorage(*lender);
            // Storage is now set, so the block below still runs on the borrowed storage and sets
            // the final result.
            result = true;
        } else {
            UseOwnDevice("TDM.OpenStorage - the parent session holds no open device: this session opens its own");
        }
    }
    if (!Storage) {
        if (!SmartCard) {
            // A card chosen earlier is reused; SelectSmartCard can set cancelled, which suppresses
            // the warning below.
            SmartCard = SelectSmartCard(session_, filter, cancelled);
        }
        if (SmartCard) {
            WriteLogLine("SmartCard.ATR = " + SmartCard->GetATRText());
            Storage = std::make_shared<TQOStorage>(*SmartCard, session_);
            storageBorrowed_ = false;
        }
    }
    if (Storage) {
        try {
            if (!Storage->IsOpen()) {
                Storage->Open();
            }
            result = openSession ? OpenSession(true) : true;
        } catch (const std::exception& error) {
            const std::string library = Storage ? Storage->GetDllName() : std::string();
            ShowErrorByCode(&session_, kCardReadErrorCode, library + "\r" + error.what());
            // The session goes before the storage it was opened on.
            ReleaseDeviceSession();
            ReleaseStorage();
            result = false;
        }
    } else if (!cancelled) {
        // No storage and no cancellation: the warning code depends on whether biometric data is
        // requested.
        ShowWarningByCode(&session_,
                          session_.ParamsEx().GetBiometricData() ? kNoBiometricCertificateCode : kNoSmartCardCode);
    }
    WriteLogLine("TDM.OpenStorage - end");
    return result;
}

std::string TDM::SessionProgressText() const {
    std::string text(Lang().Text("IDS_52"));
    // The card kept by this module wins; otherwise the storage's own card is asked.
    const TSmartCard* card = SmartCard ? &*SmartCard : (Storage ? &Storage->SmartCard() : nullptr);
    std::string device;
    if (card && card->IsHSM()) {
        device = "HSM";
    } else if (card && (card->IsLocalStorage() || card->IsFileSystem())) {
        device = std::string(Trim(Lang().Text("IDS_23")));
    }
    if (!device.empty()) {
        // Only the first "smart card" and then the first "smartcard" are replaced, and only for an
        // HSM or a local or file-system device.
        text = ReplaceFirstText(ReplaceFirstText(text, "smart card", device), "smartcard", device);
    }
    return text;
}

bool TDM::OpenSession(bool login) {
    WriteLogLine("TDM.OpenSession - begin");
    ShowProgress(&session_, SessionProgressText());
    bool result = false;
    // An own storage never takes this branch, so it is not mixed with a parent's device session.
    if (BorrowsParentDevice() && (!Storage || storageBorrowed_)) {
        TDM* lender = ParentDataModule();
        if (lender && lender->DeviceSession) {
            if (!Storage && lender->Storage) {
                BorrowStorage(*lender);
            }
            // The session already held is not released when it is the lender's; the Shared mark is
            // set again each time.
            if (DeviceSession != lender->DeviceSession) {
                ReleaseDeviceSession();
                DeviceSession = lender->DeviceSession;
            }
            DeviceSession->Shared = true;
            deviceSessionBorrowed_ = true;
            result = true;
        } else {
            UseOwnDevice("TDM.OpenSession - the parent session holds no open device session: this session opens "
                         "a device of its own");
            bool cancelled = false;
            // UseOwnDevice set ownDevice_, so the recursive OpenSession no longer borrows and ends
            // in one of the branches below.
            result = OpenStorage(deviceFilter_, false, cancelled) && OpenSession(login);
        }
    } else if (DeviceSession) {
        // An open session is reused as it is; login is not checked again.
        result = true;
    } else if (!Storage) {
        WriteLogLine("TDM.OpenSession - no storage is open");
    } else {
        result = OpenOwnSession(login);
    }
    WriteLogLine("TDM.OpenSession - end");
    return result;
}

bool TDM::OpenOwnSession(bool login) {
    // Opening is retried only after a PIN unblock succeeds; any other login error, or a declined
    // or failed unblock, stops the loop.
    for (;;) {
        std::unique_ptr<TQOSession> opened = Storage->OpenSession(login);
        if (opened) {
            DeviceSession = std::move(opened);
            deviceSessionBorrowed_ = false;
            return true;
        }
        if (Storage->LastLoginError != kPinLockedLoginError || !OfferPinUnblock()) {
            return false;
        }
    }
}

bool TDM::OfferPinUnblock() {
    // The question defaults to No; any answer but Yes ends the offer.
    if (ShowQuestion(&session_, std::string(Lang().Text("IDS_207")), mrNo, kButtonsYesNo) != mrYes) {
        return false;
    }
    std::string puk;
    std::string newPin;
    // Both wipers clear the PUK and the new PIN on every return from this method.
    const TStringWiper wipePuk(puk);
    const TStringWiper wipePin(newPin);
    if (!ShowMangePin(session_, kPukUnlockKind, puk, newPin)) {
        return false;
    }
    bool unlocked = false;
    {
        // A session of its own without login: the failed login closed its session, so this read-write one is the
        // only session of ours on the token, as the security-officer login demands.
        std::unique_ptr<TQOSession> unlocking = Storage->OpenSession(false);
        if (!unlocking) {
            return false;
        }
        unlocked = UnlockPin(*unlocking, puk, newPin);
        // The token session is closed through the token store before the local session object goes
        // out of scope.
        if (unlocking->PKCS11 && Storage->TokenStore()) {
            Storage->TokenStore()->CloseSession(*unlocking->PKCS11);
        }
    }
    if (!unlocked) {
        return false;
    }
    // The cleared error and the reopened storage let the next pass of OpenOwnSession log in with
    // the new PIN.
    ResetLastError();
    Storage->Reopen();
    return true;
}

// True only when the security-officer login and C_InitPIN both succeed; PKCS#11 and other errors
// are shown and give false.
bool TDM::UnlockPin(TQOSession& deviceSession, const std::string& puk, const std::string& newPin) {
    try {
        if (!deviceSession.PKCS11) {
            throw QOException("The device session has no token session");
        }
        Pkcs11Session& token = *deviceSession.PKCS11;
        // If this login throws, the ScopeExit below is never created, so no logout is attempted.
        token.Login(CKU_SO, puk);
        {
            // The security-officer login must not outlive the unblock, whatever C_InitPIN answers.
            const ScopeExit logout([&token] {
                try {
                    token.Logout();
                } catch (const Pkcs11Error& error) {
                    WriteLogLine(std::string("TDM.UnlockPin : ") + error.what()); // the unblock's answer stands
                }
            });
            token.InitPIN(newPin);
        }
        ShowInformation(&session_, std::string(Lang().Text("IDS_155")));
        return true;
    } catch (const Pkcs11Error& error) {
        ShowPKCS11Error(&session_, error.what(), error.Rv(), true);
    } catch (const std::exception& error) {
        ShowWarning(&session_, error.what(), kOtherErrorCode);
    }
    return false;
}

void TDM::BorrowStorage(const TDM& lender) {
    // The same storage is not released, which would close or unmark the object about to be shared.
    if (Storage != lender.Storage) {
        ReleaseStorage();
        Storage = lender.Storage;
    }
    // The Shared mark tells CloseSession, on either side, that another module holds this storage.
    Storage->Shared = true;
    storageBorrowed_ = true;
}

void TDM::UseOwnDevice(const std::string& logLine) {
    // Borrowing nothing would leave the flow without a device.
    WriteLogLine(logLine);
    ReleaseDeviceSession();
    ReleaseStorage();
    // Stays set until CloseSession is called with releaseCard, so BorrowsParentDevice answers
    // false until then.
    ownDevice_ = true;
}

void TDM::ReleaseStorage() {
    if (!Storage) {
        return;
    }
    // A borrowed storage is only unmarked, never closed; an own storage is closed.
    if (storageBorrowed_) {
        Storage->Shared = false;
    } else {
        Storage->Close();
    }
    Storage.reset();
    storageBorrowed_ = false;
}

void TDM::ReleaseDeviceSession() {
    // Only a borrowed session has its mark cleared; an own one is just dropped.
    if (DeviceSession && deviceSessionBorrowed_) {
        DeviceSession->Shared = false;
    }
    DeviceSession.reset();
    deviceSessionBorrowed_ = false;
}

void TDM::CloseSession(bool releaseCard) {
    if (Storage) {
        // The first module to close a shared storage clears the mark; only a borrower drops its
        // pointer.
        if (Storage->Shared) {
            // Whoever closes a shared storage first only clears the mark; the lender keeps it for its next use.
            Storage->Shared = false;
            if (storageBorrowed_) {
                Storage.reset();
                storageBorrowed_ = false;
            }
        } else if (storageBorrowed_) {
            // The lender closed first and keeps it: it is the lender's to close.
            Storage.reset();
            storageBorrowed_ = false;
        } else if (!session_.IsChild()) {
            Storage->Close();
            Storage.reset();
        }
    }
    // Forgetting the card also forgets the own-device choice, so the next open may borrow from the
    // parent again.
    if (releaseCard) {
        SmartCard.reset();
        ownDevice_ = false;
    }
    if (DeviceSession) {
        // Shared session: the mark is cleared, and the lender keeps its pointer while a borrower
        // drops it.
        if (DeviceSession->Shared) {
            DeviceSession->Shared = false;
            if (deviceSessionBorrowed_) {
                DeviceSession.reset();
                deviceSessionBorrowed_ = false;
            }
        } else {
            DeviceSession.reset();
            deviceSessionBorrowed_ = false;
        }
    }
}

} // namespace qo
