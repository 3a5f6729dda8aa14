/*
 * Builds and runs the signing-device storage. A TQOStorage builds exactly one certificate store
 * for the card's kind, and GetCertStorage answers whichever one exists. OpenSession picks a
 * per-kind opener by card type, and each opener wraps what it opened in a TQOSession. Every
 * TQOSession constructor registers the session in its storage's sessions_ set. Storage and
 * sessions point at each other: the storage's destructor detaches every registered session, and a
 * session's destructor unregisters itself and clears CurrentSession. Reopen drops and rebuilds the
 * store in place, first cutting live sessions loose from it.
 */
#include "devices/cards/device_storage.h"

#include "common/certificate_helpers.h"
#include "common/program_log.h"
#include "common/secure_wipe.h"
#include "common/text_utils.h"
#include "core/messages/message_layer.h"
#include "core/messages/progress.h"
#include "core/session/params.h"
#include "core/session/session.h"
#include "core/session/session_language.h"
#include "core/settings/setting_options.h"
#include "core/texts/translation_catalogue.h"
#include "devices/cards/certificate_store.h"
#include "devices/cards/device_selection.h"
#include "devices/cards/device_service_links.h"
#include "devices/cards/local_storage.h"
#include "devices/cards/pkcs11/pkcs11_library_choice.h"
#include "devices/cards/pkcs11/token_certificate_store.h"
#include "devices/cards/pkcs11/token_slots.h"
#include "devices/cards/user_certificate_store.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace qo {

namespace fs = std::filesystem;

namespace {

// Indexed by the TSmartCardType value, so the entries must keep the enum's order and count; they
// serve only the log text.
constexpr std::array<const char*, kSmartCardTypeCount> kSmartCardTypeNames = {
    "scUnknown",  "scBit4Id",     "scIncard",  "scHSM",     "scLocalStorage", "scFileSystem",
    "scOberthur", "scWinStorage", "scIncard2", "scSiemens", "scActalis",      "scActalis2",
    "scBit4Id2",  "scOberthur1",  "scACS",     "scGemalto", "scAtos",         "scCryptoVision",
};

// A kind outside the table, say 25, is logged as the number "25".
std::string SmartCardTypeName(TSmartCardType kind) {
    const int index = static_cast<int>(kind);
    return index >= 0 && index < kSmartCardTypeCount ? kSmartCardTypeNames[index] : std::to_string(index);
}

// An empty answer means the folder could not be read, and the destructor then leaves the current
// folder alone.
std::string CurrentFolder() {
    std::error_code error;
    const fs::path folder = fs::current_path(error);
    return error ? std::string() : folder.string();
}

// Open, Close, IsOpen and GetDllName branch on this test rather than on which store pointer is
// set.
bool UsesTokenStore(const TSmartCard& card) {
    return card.UsesPKCS11();
}

} // namespace

// A function-local static: built on first use and shared by the whole process.
TDeviceStorageLinks& DeviceStorageLinks() {
    static TDeviceStorageLinks links;
    return links;
}

// ---- TQOStorage

TQOStorage::TQOStorage(const TSmartCard& smartCard, TQoMemorySession& session)
    : savedFolder_(CurrentFolder()), smartCard_(smartCard), session_(session) {
    BuildStores();
}

// The sessions are detached before the stores go, so a session that outlives the storage never
// reaches through a dangling Storage pointer.
TQOStorage::~TQOStorage() {
    for (TQOSession* session : sessions_) {
        session->Storage = nullptr;
    }
    FreeStores();
    // SameText compares without letter case, so a folder that differs only in case is not set
    // again.
    if (!savedFolder_.empty() && !SameText(CurrentFolder(), savedFolder_)) {
        std::error_code ignored; // a folder that went meanwhile cannot be restored; nothing else depends on it
        fs::current_path(savedFolder_, ignored);
    }
}

// The default branch covers every token kind; its PKCS#11 library is chosen from the session and
// the card, with this storage passed along.
void TQOStorage::BuildStores() {
    switch (smartCard_.GetSmartCardType()) {
    case scHSM:
        hsmStore_ = std::make_unique<TQOMemoryCertificateStore>();
        break;
    case scLocalStorage:
    case scFileSystem:
        localStore_ = std::make_unique<TQOMemoryCertificateStore>();
        break;
    case scWinStorage:
        winStore_ = std::make_unique<TQOTokenCertificateStore>();
        break;
    default:
        tokenStore_ = std::make_unique<TQOTokenCertificateStore>(ChoosePKCS11Library(session_, smartCard_, this));
        break;
    }
}

void TQOStorage::FreeStores() {
    tokenStore_.reset();
    hsmStore_.reset();
    localStore_.reset();
    winStore_.reset();
}

// BuildStores sets just one of the four pointers, so the order of the checks only decides which
// non-null store answers.
TQOCertificateStore& TQOStorage::GetCertStorage() {
    if (hsmStore_) {
        return *hsmStore_;
    }
    if (localStore_) {
        return *localStore_;
    }
    if (winStore_) {
        return *winStore_;
    }
    return *tokenStore_;
}

// The user's certificate store is also a TQOTokenCertificateStore, so it answers when no token
// store exists.
TQOTokenCertificateStore* TQOStorage::TokenStore() const {
    return tokenStore_ ? tokenStore_.get() : winStore_.get();
}

const TX509Certificate* TQOStorage::CurrentSessionCertificate() const {
    return CurrentSession ? CurrentSession->Certificate : nullptr;
}

std::string TQOStorage::GetDllName() const {
    return UsesTokenStore(smartCard_) && tokenStore_ ? tokenStore_->DllName() : std::string();
}

bool TQOStorage::IsOpen() const {
    return UsesTokenStore(smartCard_) ? tokenStore_->IsOpen() : opened_;
}

void TQOStorage::Open() {
    if (!UsesTokenStore(smartCard_)) {
        opened_ = true;
        return;
    }
    // The module registry makes the library's folder current while the library loads and initialises.
    tokenStore_->Open();
}

void TQOStorage::Close() {
    if (UsesTokenStore(smartCard_)) {
        tokenStore_->Close();
    } else {
        opened_ = false;
    }
    CurrentSession = nullptr;
}

// The open state is read first because IsOpen may ask the token store that FreeStores destroys.
void TQOStorage::Reopen() {
    const bool was = IsOpen();
    LastLoginError = 0;
    // A live session's token session and chosen certificate belong to the stores that go.
    for (TQOSession* session : sessions_) {
        session->PKCS11 = nullptr;
        session->SetCertificate(nullptr);
    }
    FreeStores();
    BuildStores();
    if (was) {
        Open();
    }
}

// CurrentSession follows the result, so a failed open (nullptr) also clears the previous current
// session.
std::unique_ptr<TQOSession> TQOStorage::OpenSession(bool login) {
    const TSmartCardType kind = smartCard_.GetSmartCardType();
    WriteLogLine("TQOStorage.OpenSession - SmartCardType=" + SmartCardTypeName(kind));
    LastLoginError = 0;
    std::unique_ptr<TQOSession> result;
    switch (kind) {
    case scHSM:
        result = OpenHsmSession();
        break;
    case scLocalStorage:
        result = OpenLocalStorageSession(login);
        break;
    case scFileSystem:
        result = OpenFileSession(login);
        break;
    case scWinStorage:
        result = OpenWinStorageSession(login);
        break;
    default:
        result = OpenTokenSession(login);
        break;
    }
    CurrentSession = result.get();
    return result;
}

std::unique_ptr<TQOSession> TQOStorage::OpenHsmSession() {
    std::shared_ptr<IHsmDeviceService> service;
    // An empty FindHsmService link leaves service empty, which is reported like a missing service.
    if (DeviceServiceLinks().FindHsmService) {
        service = DeviceServiceLinks().FindHsmService(session_, smartCard_.Name);
    }
    if (!service) {
        ShowWarning(&session_, std::string(Translate(kDataModuleTable, "IDS_344", GetSessionLanguage(session_))), 1000);
        return nullptr;
    }
    // A service that only signs is accepted without loading any certificates.
    const bool ok = service->IsCertificateService() ? service->LoadCertificates(*hsmStore_) : true;
    if (!ok) {
        service->ClearCredentials();
        return nullptr;
    }
    auto result = std::make_unique<TQOSession>(*this, service);
    result->DeviceName = smartCard_.Name;
    return result;
}

// The store is borrowed from the settings' list, which keeps owning it; the session only points at
// it.
std::unique_ptr<TQOSession> TQOStorage::OpenLocalStorageSession(bool login) {
    TQOLocalStorages* stores = session_.GetSettingOptions().LocalStorages();
    TQOLocalStorage* store = stores ? stores->FindByName(smartCard_.Name) : nullptr;
    if (!store || !store->Open(session_, *localStore_, login)) {
        return nullptr;
    }
    auto result = std::make_unique<TQOSession>(*this, *store);
    result->DeviceName = smartCard_.Name;
    return result;
}

std::unique_ptr<TQOSession> TQOStorage::OpenFileSession(bool login) {
    HideProgress();
    // The session parameter's file comes first; the host's question is asked only when that
    // parameter is empty.
    std::string file = session_.ParamsEx().GetLocalStorageFileName();
    if (file.empty() && DeviceStorageLinks().AskCertificateFile) {
        file = DeviceStorageLinks().AskCertificateFile(session_);
    }
    std::error_code error;
    // A missing name and a path that is not a regular file (a folder, say) both end here; the log
    // names the file only when there is one.
    if (file.empty() || !fs::is_regular_file(file, error)) {
        WriteLogLine("TQOStorage.OpenSession : no certificate file" + (file.empty() ? std::string() : ": " + file));
        return nullptr;
    }
    auto store = std::make_unique<TQOLocalStorage>(file, 2);
    if (!store->Open(session_, *localStore_, login)) {
        return nullptr;
    }
    // The reference is taken before the call because std::move(store) empties the pointer, while
    // the heap object it owned stays where it is.
    TQOLocalStorage& opened = *store;
    return std::make_unique<TQOSession>(*this, opened, std::move(store));
}

std::unique_ptr<TQOSession> TQOStorage::OpenWinStorageSession(bool login) {
    const TParamsEx& params = session_.ParamsEx();
    // Any letter case of "LOCALMACHINE" selects the machine store; read-only needs exactly "1".
    const bool localMachine = SameText(params.Value("WinCertStorageAccessType"), "LOCALMACHINE");
    const bool readOnly = params.Value("WinCertStorageAccessReadOnly") == "1";
    if (!OpenUserCertificateStore(session_, *winStore_, localMachine, readOnly, login)) {
        return nullptr;
    }
    return std::make_unique<TQOSession>(*this, true);
}

std::unique_ptr<TQOSession> TQOStorage::OpenTokenSession(bool login) {
    Open();
    const Pkcs11Module& module = tokenStore_->Module();
    const std::optional<TSlotInfo> slot = FindSlotByName(module, smartCard_.Name);
    if (!slot) {
        WriteLogLine("TQOStorage.OpenSession : not Assigned(SlotInfo) for " + smartCard_.Name);
        // Message 108 when the module lists no slot at all, 102 when slots exist but none has this
        // card's name.
        ShowWarningByCode(&session_, module.SlotList(false).empty() ? 108 : 102);
        return nullptr;
    }
    if (!slot->Slot.TokenPresent()) {
        ShowWarningByCode(&session_, 102);
        WriteLogLine("TQOStorage.OpenSession : not SlotInfo.Slot.TokenPresent");
        return nullptr;
    }
    Pkcs11Session& tokenSession = tokenStore_->OpenSession(slot->Slot.Id);
    auto result = std::make_unique<TQOSession>(*this, tokenSession);
    // ReaderIndex counts from 1: slot index 0 gives 1.
    result->ReaderIndex = slot->Index + 1;
    result->DeviceName = smartCard_.Name;
    if (!login) {
        return result;
    }
    // Every stop of the login, one raised by a host's PIN handler included, closes the token session that it
    // opened: the store's last.
    const auto stop = [&] {
        // The session goes first, so its destructor never sees a token session that has already
        // been closed.
        result.reset();
        tokenStore_->CloseLastSession();
    };
    bool loggedIn = false;
    try {
        loggedIn = LoginToToken(*result);
    } catch (...) {
        stop();
        throw;
    }
    if (!loggedIn) {
        // A refused or cancelled login leaves result empty, so the caller gets nullptr.
        stop();
    }
    return result;
}

// Asks for a PIN up to three times, with the second and later questions marked as retries. Only
// CKR_PIN_INCORRECT on attempt 1 or 2 asks again. For example, three wrong PINs give
// LastLoginError 2, and the third failure is shown with ShowPKCS11Error. A locked PIN stops at
// once with 1. A cancelled question returns false and leaves LastLoginError as the previous
// attempt set it.
bool TQOStorage::LoginToToken(TQOSession& session) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
        std::string pin;
        // Each attempt's PIN text is wiped when the iteration ends; the session keeps its own
        // copy.
        const TStringWiper wiper(pin);
        if (!RequestPin(session_, pin, attempt > 1)) {
            return false;
        }
        try {
            tokenStore_->Login(*session.PKCS11, pin);
            // A wrong PIN before this try is no error of the session that opened.
            LastLoginError = 0;
            session.PIN = pin;
            return true;
        } catch (const Pkcs11Error& error) {
            LastLoginError = error.Rv() == CKR_PIN_LOCKED ? 1 : 2;
            if (error.Rv() == CKR_PIN_INCORRECT && attempt < 3) {
                continue;
            }
            ShowPKCS11Error(&session_, error.what(), error.Rv(), false);
            return false;
        } catch (const std::exception& error) {
            // Failures other than PKCS#11 errors are only logged and leave LastLoginError
            // unchanged.
            WriteLogLine(std::string("TQOStorage.OpenSession : login failed: ") + error.what());
            return false;
        }
    }
    return false;
}

// ---- TQOSession

TQOSession::TQOSession(TQOStorage& storage, Pkcs11Session& tokenSession) : Storage(&storage), PKCS11(&tokenSession) {
    Register();
}

TQOSession::TQOSession(TQOStorage& storage, std::shared_ptr<IHsmDeviceService> service)
    : Storage(&storage), Service(std::move(service)) {
    Register();
}

TQOSession::TQOSession(TQOStorage& storage, TQOLocalStorage& localStorage, std::unique_ptr<TQOLocalStorage> owned)
    : Storage(&storage), LocalStorage(&localStorage), ownedLocalStorage_(std::move(owned)) {
    Register();
}

TQOSession::TQOSession(TQOStorage& storage, bool winStorage) : Storage(&storage), WinStorage(winStorage) {
    Register();
}

void TQOSession::Register() {
    Storage->sessions_.insert(this);
}

// The session leaves sessions_ before the scan, so it never counts itself as a token session that
// is still left.
TQOSession::~TQOSession() {
    if (Service) {
        Service->ClearCredentials();
    }
    WipeString(PIN);
    if (Storage) {
        Storage->sessions_.erase(this);
        if (Storage->CurrentSession == this) {
            Storage->CurrentSession = nullptr;
        }
        // The store's signing PIN serves every token session of the storage: the last one wipes it.
        const bool tokenSessionLeft = std::any_of(Storage->sessions_.begin(), Storage->sessions_.end(),
                                                  [](const TQOSession* other) { return other->PKCS11 != nullptr; });
        if (PKCS11 && Storage->tokenStore_ && !tokenSessionLeft) {
            Storage->tokenStore_->WipePin();
        }
    }
}

bool TQOSession::CanListCertificates() const {
    // Every kind but HSM lists certificates; an HSM session lists them only through a certificate
    // service.
    return !IsHSM() || Service->IsCertificateService();
}

void TQOSession::SetCertificate(const TX509Certificate* certificate) {
    Certificate = certificate;
    // The shown name is the certificate subject's common name.
    CertificateName = certificate ? SubjectNameEntry(*certificate, NID_commonName) : std::string();
}

void TQOSession::AssignServiceCertificate() {
    if (Service && Service->IsSignService() && Certificate) {
        Service->SetSigningCertificate(*Certificate);
    }
}

bool TQOSession::RemoteSignHash(const std::string& hash, std::string& signature) {
    if (!Service || !Service->IsSignService()) {
        return false;
    }
    return Service->SignHash(hash, signature);
}

std::string TQOSession::LocalStorageLocation() const {
    return LocalStorage ? LocalStorage->GetLocation() : std::string();
}

std::string TQOSession::LocalStoragePassword() const {
    return LocalStorage ? LocalStorage->LastPassword() : std::string();
}

// Each call asks the service for a fresh copy of its credentials and answers one field of it.
std::string TQOSession::HSMUsername() const {
    return Service ? Service->GetCredentials().User : std::string();
}

std::string TQOSession::HSMPassword() const {
    return Service ? Service->GetCredentials().Password : std::string();
}

std::string TQOSession::HSMOtp() const {
    return Service ? Service->GetCredentials().Otp : std::string();
}

std::string GetDeviceCode(const TQOSession* session, const TSmartCard& card) {
    // Without a session, the device code is taken with no token session.
    return GetDeviceCode(session ? session->PKCS11 : nullptr, card);
}

} // namespace qo
