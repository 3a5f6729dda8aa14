#pragma once

#include "devices/cards/certificate_store.h"
#include "devices/cards/pkcs11/pkcs11_session.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace qo {

// The certificates of the tokens on which the store has sessions open, in session and object order. The store
// loads its module on Open and keeps it while a session is open; private keys are found and tested on the
// token. The PIN kept for signing is wiped when replaced and when the store goes.
class TQOTokenCertificateStore : public TQOCertificateStore {
public:
    // initText: the module's initialisation text, for modules that take one; empty for none.
    explicit TQOTokenCertificateStore(std::string library = {}, std::string initText = {});
    ~TQOTokenCertificateStore() override;

    const std::string& DllName() const { return library_; }
    void SetLibrary(std::string library, std::string initText);
    // Lists only certificates that have a private key on the token.
    void SetPrivateKeyCertificatesOnly(bool value) { privateKeyOnly_ = value; }

    bool IsOpen() const { return module_ != nullptr; }
    // Loads the module; a module that cannot be loaded raises Pkcs11Error.
    void Open();
    // Releases the module, unless a session is still open.
    void Close();
    Pkcs11Module& Module() const;

    // Opens a session on the slot: read-write unless the token is write-protected or refuses read-write
    // (CKR_TOKEN_WRITE_PROTECTED, then read-only); any other failure raises.
    Pkcs11Session& OpenSession(CK_SLOT_ID slot);
    void CloseSession(Pkcs11Session& session);
    // Closes the session opened last (a failed login's).
    void CloseLastSession();
    int SessionCount() const { return static_cast<int>(sessions_.size()); }
    // Logs in as the user. A token this process has logged in already accepts only the PIN that logged it in.
    void Login(Pkcs11Session& session, const std::string& pin);
    void SetPin(const std::string& pin);
    void WipePin();
    // Reads the certificates of every open session again (private objects appear after a login).
    void Refresh();

    std::size_t Count() const override { return entries_.size(); }
    const TX509Certificate& Certificate(std::size_t index) const override;
    bool PrivateKeyExists(std::size_t index) const override;
    bool TestKeyPair(std::size_t index) const override;
    // Certificates reach a token through the device-writing flow; the store itself does not write.
    void Add(const TX509Certificate& certificate, bool withPrivateKey) override;
    void Clear() override { entries_.clear(); }

    // The session and private key of an entry, for signing; nullopt when the token holds no key for it.
    std::optional<CK_OBJECT_HANDLE> PrivateKeyOf(std::size_t index) const;
    Pkcs11Session& SessionOf(std::size_t index) const;
    // A copy of the entry carrying its token key as its private key (see MakeTokenSigningKey): it signs on the
    // token and must not be used after the entry's session is closed. Raises when the token holds no key.
    TX509Certificate SigningCertificate(std::size_t index) const;

private:
    struct Entry {
        std::unique_ptr<TX509Certificate> Certificate;
        Pkcs11Session* Session = nullptr;
        std::string Id;
    };
    const Entry& EntryAt(std::size_t index) const;

    std::string library_;
    std::string initText_;
    bool privateKeyOnly_ = false;
    std::shared_ptr<Pkcs11Module> module_;
    std::list<std::unique_ptr<Pkcs11Session>> sessions_;
    std::vector<Entry> entries_;
    std::string pin_;
};

} // namespace qo
