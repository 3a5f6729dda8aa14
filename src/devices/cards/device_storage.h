#pragma once

// The opened signing device: a TQOStorage holds the certificate store of the chosen device, built for its kind
// (a token's store, the memory store of a remote HSM service or of a key-store file, the user's certificate
// store), and opens TQOSessions on it. It keeps the process's current folder as it found it.

#include "core/session/session_companions.h"
#include "devices/cards/device_prompts.h"
#include "devices/cards/smart_card.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace qo {

class IHsmDeviceService;
class Pkcs11Session;
class TQOLocalStorage;
class TQOMemoryCertificateStore;
class TQOTokenCertificateStore;
class TQoMemorySession;
class TQOSession;

// The base type by which other modules hold a device session.
class TQOCustomSession {
public:
    virtual ~TQOCustomSession() = default;
};

// How the device storage reaches the data module's certificate-file question, which is built above it; left
// empty, no file is asked for.
struct TDeviceStorageLinks {
    // The certificate file the user picks; empty when none was picked.
    std::function<std::string(TQoMemorySession& session)> AskCertificateFile;
};
TDeviceStorageLinks& DeviceStorageLinks();

class TQOStorage : public IDeviceCertificates {
public:
    // Remembers the current folder and builds the store for the device's kind. The card is copied.
    TQOStorage(const TSmartCard& smartCard, TQoMemorySession& session);
    // Restores the current folder that the storage found.
    ~TQOStorage() override;
    TQOStorage(const TQOStorage&) = delete;
    TQOStorage& operator=(const TQOStorage&) = delete;

    const TSmartCard& SmartCard() const { return smartCard_; }
    TQOCertificateStore& GetCertStorage() override;
    bool IsShared() const override { return Shared; }
    const TX509Certificate* CurrentSessionCertificate() const override;

    // The PKCS#11 library of a token's store; empty for the other kinds.
    std::string GetDllName() const;
    bool IsOpen() const;
    // Loads a token's library (a failure raises its PKCS#11 error); the other kinds only mark themselves open.
    void Open();
    // The token's library stays loaded while one of its token sessions is open.
    void Close();
    // A session on the device; nullptr when the device is missing, the login failed or was cancelled (each
    // reported as the device kind demands). The caller owns the session.
    std::unique_ptr<TQOSession> OpenSession(bool login);
    // Builds the store again for the same device (after a PIN unblock), opened when it was. Sessions that
    // live on lose their token session and chosen certificate, which went with the old store.
    void Reopen();

    // The token store of a token, or of the user's certificate store; nullptr for the other kinds.
    TQOTokenCertificateStore* TokenStore() const;

    TQOSession* CurrentSession = nullptr;
    // 0 no error, 1 the PIN is locked, 2 any other login error.
    int LastLoginError = 0;
    // Set while a child session borrows this storage.
    bool Shared = false;

private:
    friend class TQOSession;
    void BuildStores();
    void FreeStores();
    std::unique_ptr<TQOSession> OpenHsmSession();
    std::unique_ptr<TQOSession> OpenLocalStorageSession(bool login);
    std::unique_ptr<TQOSession> OpenFileSession(bool login);
    std::unique_ptr<TQOSession> OpenWinStorageSession(bool login);
    std::unique_ptr<TQOSession> OpenTokenSession(bool login);
    bool LoginToToken(TQOSession& session);

    std::string savedFolder_;
    TSmartCard smartCard_;
    std::unique_ptr<TQOTokenCertificateStore> tokenStore_;
    std::unique_ptr<TQOMemoryCertificateStore> hsmStore_;
    std::unique_ptr<TQOMemoryCertificateStore> localStore_;
    std::unique_ptr<TQOTokenCertificateStore> winStore_;
    bool opened_ = false;
    TQoMemorySession& session_;
    // The sessions this storage opened that still exist: they forget the storage when it goes first.
    std::set<TQOSession*> sessions_;
};

// A child session's parameters read the device, PIN, certificate, key store and service credentials of the
// device session that its parent holds open through IOpenDeviceSession.
class TQOSession : public TQOCustomSession, public IOpenDeviceSession {
public:
    TQOSession(TQOStorage& storage, Pkcs11Session& tokenSession);
    TQOSession(TQOStorage& storage, std::shared_ptr<IHsmDeviceService> service);
    // A type-2 store (a file named for this session) is owned by the session; any other is borrowed.
    TQOSession(TQOStorage& storage, TQOLocalStorage& localStorage, std::unique_ptr<TQOLocalStorage> owned = {});
    TQOSession(TQOStorage& storage, bool winStorage);
    // Wipes the PIN and an HSM service's credentials; the last token session of its storage also wipes the
    // storage's copy of the PIN for signing.
    ~TQOSession() override;
    TQOSession(const TQOSession&) = delete;
    TQOSession& operator=(const TQOSession&) = delete;

    bool IsPKCS11() const { return PKCS11 != nullptr; }
    bool IsHSM() const { return Service != nullptr; }
    bool IsLocalStorage() const { return LocalStorage != nullptr; }
    bool IsWinStorage() const { return WinStorage; }
    bool IsSoftwareStore() const { return IsLocalStorage() || IsWinStorage(); }
    bool CanListCertificates() const;
    // nullptr clears the choice.
    void SetCertificate(const TX509Certificate* certificate);
    // Gives a sign service the chosen certificate as its signing certificate.
    void AssignServiceCertificate();
    // The CMS signer's external-signing callback of an HSM session: the service signs the hash. A failure of
    // the service is raised; a session without a sign service answers false.
    bool RemoteSignHash(const std::string& hash, std::string& signature);

    // IOpenDeviceSession
    std::string ReaderName() const override { return DeviceName; }
    int DeviceReaderIndex() const override { return ReaderIndex; }
    std::string Pin() const override { return PIN; }
    std::string ChosenCertificateName() const override { return CertificateName; }
    bool HasLocalStorage() const override { return IsLocalStorage(); }
    std::string LocalStorageLocation() const override;
    std::string LocalStoragePassword() const override;
    bool HasHSMService() const override { return IsHSM(); }
    std::string HSMUsername() const override;
    std::string HSMPassword() const override;
    std::string HSMOtp() const override;

    // nullptr once the storage is gone.
    TQOStorage* Storage = nullptr;
    // The token session; it belongs to the storage's token store.
    Pkcs11Session* PKCS11 = nullptr;
    std::shared_ptr<IHsmDeviceService> Service;
    TQOLocalStorage* LocalStorage = nullptr;
    const TX509Certificate* Certificate = nullptr;
    std::string PIN;
    int ReaderIndex = 0;
    std::string DeviceName;
    bool WinStorage = false;
    std::string CertificateName;
    // Set while a child session borrows this session.
    bool Shared = false;

private:
    void Register();
    std::unique_ptr<TQOLocalStorage> ownedLocalStorage_;
};

// The device code of a session's device: the token's (see GetDeviceCode of the device selection).
std::string GetDeviceCode(const TQOSession* session, const TSmartCard& card);

} // namespace qo
