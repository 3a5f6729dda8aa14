/*
 * Keeps a list of X.509 certificates gathered from every open session of one PKCS#11 module, each
 * with its session and CKA_ID, so that key lookup, key tests and signing can go back to the token.
 * Open loads the module, OpenSession adds sessions, and each change of sessions or login rebuilds
 * the list through Refresh. Close releases the module only once no session is left. The PIN from
 * the last Login is kept for keys that authenticate again at each use.
 */
#include "devices/cards/pkcs11/token_certificate_store.h"

#include "common/qo_exception.h"
#include "common/secure_wipe.h"
#include "devices/cards/pkcs11/token_key.h"
#include "devices/cards/pkcs11/token_objects.h"

#include <stdexcept>

namespace qo {

namespace {

// What the user reads when a certificate is to sign without its key on the token.
constexpr char kNoPrivateKeyText[] = "Il dispositivo non contiene la chiave privata del certificato";

} // namespace

TQOTokenCertificateStore::TQOTokenCertificateStore(std::string library, std::string initText)
    : library_(std::move(library)), initText_(std::move(initText)) {}

TQOTokenCertificateStore::~TQOTokenCertificateStore() {
    // Entries are dropped before the sessions that their Session pointers name are destroyed; the
    // PIN is wiped last.
    entries_.clear();
    sessions_.clear();
    WipePin();
}

void TQOTokenCertificateStore::SetLibrary(std::string library, std::string initText) {
    // This is refused while open, since the loaded module and its sessions belong to the old
    // library.
    if (IsOpen()) {
        throw QOException("The token store's library cannot change while it is open");
    }
    library_ = std::move(library);
    WipeString(initText_);
    initText_ = std::move(initText);
}

void TQOTokenCertificateStore::Open() {
    if (!module_) {
        module_ = Pkcs11ModuleRegistry::Acquire(library_, initText_);
    }
}

void TQOTokenCertificateStore::Close() {
    // With sessions still open nothing happens, so the module stays loaded under them.
    if (sessions_.empty()) {
        entries_.clear();
        module_.reset();
    }
}

Pkcs11Module& TQOTokenCertificateStore::Module() const {
    if (!module_) {
        throw QOException("The token store is not open");
    }
    return *module_;
}

Pkcs11Session& TQOTokenCertificateStore::OpenSession(CK_SLOT_ID slot) {
    // The token info decides the first attempt: a token flagged write-protected is opened
    // read-only straight away.
    const bool writeProtected = (Module().TokenInfo(slot).Flags & CKF_WRITE_PROTECTED) != 0;
    std::unique_ptr<Pkcs11Session> session;
    try {
        session = std::make_unique<Pkcs11Session>(module_, slot, !writeProtected);
    } catch (const Pkcs11Error& error) {
        // Only a read-write attempt refused with CKR_TOKEN_WRITE_PROTECTED is retried read-only.
        // Any other error, or a failure of the read-only attempt, propagates.
        if (writeProtected || error.Rv() != CKR_TOKEN_WRITE_PROTECTED) {
            throw;
        }
        session = std::make_unique<Pkcs11Session>(module_, slot, false);
    }
    // The reference is taken before the move. The session object does not move with its
    // unique_ptr, so the reference stays valid while the session is in the list.
    Pkcs11Session& opened = *session;
    sessions_.push_back(std::move(session));
    Refresh();
    return opened;
}

void TQOTokenCertificateStore::CloseSession(Pkcs11Session& session) {
    // A session the store does not hold matches nothing, but the list is still rebuilt.
    sessions_.remove_if([&](const std::unique_ptr<Pkcs11Session>& item) { return item.get() == &session; });
    Refresh();
}

void TQOTokenCertificateStore::CloseLastSession() {
    if (!sessions_.empty()) {
        CloseSession(*sessions_.back());
    }
}

void TQOTokenCertificateStore::Login(Pkcs11Session& session, const std::string& pin) {
    session.Login(CKU_USER, pin);
    // The PIN is kept only after the login succeeded, because a failing Login raises before this
    // line.
    SetPin(pin);
    Refresh();
}

void TQOTokenCertificateStore::SetPin(const std::string& pin) {
    WipePin();
    pin_ = pin;
}

void TQOTokenCertificateStore::WipePin() {
    WipeString(pin_);
}

void TQOTokenCertificateStore::Refresh() {
    entries_.clear();
    for (const auto& session : sessions_) {
        for (TokenCertificate& item : ReadTokenCertificates(*session)) {
            // With the private-key filter on, a certificate is left out when FindPrivateKey finds
            // no key for it on the same session.
            if (privateKeyOnly_ && !FindPrivateKey(*session, item.Id, item.Certificate.get())) {
                continue;
            }
            entries_.push_back(
                {std::make_unique<TX509Certificate>(std::move(item.Certificate)), session.get(), std::move(item.Id)});
        }
    }
}

const TQOTokenCertificateStore::Entry& TQOTokenCertificateStore::EntryAt(std::size_t index) const {
    if (index >= entries_.size()) {
        throw std::out_of_range("token certificate index " + std::to_string(index));
    }
    return entries_[index];
}

const TX509Certificate& TQOTokenCertificateStore::Certificate(std::size_t index) const {
    return *EntryAt(index).Certificate;
}

std::optional<CK_OBJECT_HANDLE> TQOTokenCertificateStore::PrivateKeyOf(std::size_t index) const {
    const Entry& entry = EntryAt(index);
    // The key is searched on the token at each call; it is not cached in the entry.
    return FindPrivateKey(*entry.Session, entry.Id, entry.Certificate->Handle());
}

Pkcs11Session& TQOTokenCertificateStore::SessionOf(std::size_t index) const {
    return *EntryAt(index).Session;
}

bool TQOTokenCertificateStore::PrivateKeyExists(std::size_t index) const {
    return PrivateKeyOf(index).has_value();
}

bool TQOTokenCertificateStore::TestKeyPair(std::size_t index) const {
    const std::optional<CK_OBJECT_HANDLE> key = PrivateKeyOf(index);
    return key && TestKeyOnToken(SessionOf(index), *key, Certificate(index).Handle(), pin_);
}

void TQOTokenCertificateStore::Add(const TX509Certificate&, bool) {
    throw QOException("Certificates are written to a token by the device-writing flow, not through its store");
}

TX509Certificate TQOTokenCertificateStore::SigningCertificate(std::size_t index) const {
    const std::optional<CK_OBJECT_HANDLE> key = PrivateKeyOf(index);
    if (!key) {
        throw QOException(kNoPrivateKeyText);
    }
    X509* certificate = Certificate(index).Handle();
    // The returned TX509Certificate takes its own reference, so the store's entry keeps its
    // certificate.
    X509_up_ref(certificate);
    return TX509Certificate(X509Ptr(certificate),
                            MakeTokenSigningKey(SessionOf(index), *key, X509_get0_pubkey(certificate), pin_));
}

} // namespace qo
