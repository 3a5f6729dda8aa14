/*
 * Wraps one PKCS#11 session handle over a shared module. Construction opens the session and counts
 * it on the module's slot, and destruction closes it and lowers the count. Login, Logout and
 * SetPIN keep the module's remembered user PIN in step with the token. The object helpers wrap the
 * find and attribute calls in their batch and two-call protocols.
 */
#include "devices/cards/pkcs11/pkcs11_session.h"

namespace qo {

namespace {

CK_UTF8CHAR* PinBytes(const std::string& pin) {
    // The API takes a non-const pointer; the PIN is passed without a terminating NUL, its length
    // beside it.
    return reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(pin.data()));
}

} // namespace

Pkcs11Session::Pkcs11Session(std::shared_ptr<Pkcs11Module> module, CK_SLOT_ID slot, bool readWrite)
    : module_(std::move(module)), slot_(slot) {
    const CK_FLAGS flags = CKF_SERIAL_SESSION | (readWrite ? CKF_RW_SESSION : 0);
    // If opening fails, CheckRv throws before SessionOpened, and the destructor never runs for an
    // object whose constructor threw, so the count holds only opened sessions.
    CheckRv(Functions()->C_OpenSession(slot, flags, nullptr, nullptr, &handle_), "C_OpenSession");
    module_->SessionOpened(slot_);
}

Pkcs11Session::~Pkcs11Session() {
    // The close result is ignored, and the slot count is lowered whatever it is.
    Functions()->C_CloseSession(handle_);
    module_->SessionClosed(slot_);
}

bool Pkcs11Session::Login(CK_USER_TYPE userType, const std::string& pin) {
    const CK_RV rv = Functions()->C_Login(handle_, userType, PinBytes(pin), pin.size());
    // Only user logins touch the remembered PIN; SO and context-specific logins go straight to
    // CheckRv.
    if (userType == CKU_USER) {
        if (rv == CKR_OK) {
            module_->RememberUserLogin(slot_, pin);
            return true;
        }
        // The token did not look at this PIN: only the one that logged it in may count, and a PIN that
        // differs is a wrong PIN that spent no try of the token.
        if (rv == CKR_USER_ALREADY_LOGGED_IN) {
            if (module_->IsUserLoginPin(slot_, pin)) {
                return false;
            }
            throw Pkcs11Error("C_Login", CKR_PIN_INCORRECT);
        }
    }
    // Any other result raises here as the token gave it, for example CKR_PIN_INCORRECT from the
    // token's own check.
    CheckRv(rv, "C_Login");
    return true;
}

void Pkcs11Session::Logout() {
    // The kept PIN is forgotten only after a successful logout; a failure still raises.
    const CK_RV rv = Functions()->C_Logout(handle_);
    if (rv == CKR_OK) {
        module_->ForgetUserLogin(slot_);
    }
    CheckRv(rv, "C_Logout");
}

void Pkcs11Session::InitPIN(const std::string& pin) {
    CheckRv(Functions()->C_InitPIN(handle_, PinBytes(pin), pin.size()), "C_InitPIN");
}

void Pkcs11Session::SetPIN(const std::string& oldPin, const std::string& newPin) {
    CheckRv(Functions()->C_SetPIN(handle_, PinBytes(oldPin), oldPin.size(), PinBytes(newPin), newPin.size()),
            "C_SetPIN");
    // Runs only after C_SetPIN succeeded, and replaces the remembered PIN only when the old PIN is
    // the one that logged the token in.
    if (module_->IsUserLoginPin(slot_, oldPin)) {
        module_->RememberUserLogin(slot_, newPin);
    }
}

std::vector<CK_OBJECT_HANDLE> Pkcs11Session::FindObjects(std::span<CK_ATTRIBUTE> attributes) const {
    CheckRv(Functions()->C_FindObjectsInit(handle_, attributes.data(), attributes.size()), "C_FindObjectsInit");
    std::vector<CK_OBJECT_HANDLE> found;
    CK_RV rv = CKR_OK;
    for (;;) {
        // Handles arrive in batches of up to 32, and an empty batch or a failure ends the loop.
        CK_OBJECT_HANDLE batch[32];
        CK_ULONG count = 0;
        rv = Functions()->C_FindObjects(handle_, batch, 32, &count);
        if (rv != CKR_OK || count == 0) {
            break;
        }
        found.insert(found.end(), batch, batch + count);
    }
    // The search is ended even after a failing C_FindObjects, and only then is that failure
    // raised.
    Functions()->C_FindObjectsFinal(handle_);
    CheckRv(rv, "C_FindObjects");
    return found;
}

std::string Pkcs11Session::GetAttributeBytes(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const {
    CK_ATTRIBUTE attribute{type, nullptr, 0};
    // With a null value, the first call asks only for the length; the second fills a buffer of
    // that size.
    CheckRv(Functions()->C_GetAttributeValue(handle_, object, &attribute, 1), "C_GetAttributeValue");
    std::string value(attribute.ulValueLen, '\0');
    attribute.pValue = value.data();
    CheckRv(Functions()->C_GetAttributeValue(handle_, object, &attribute, 1), "C_GetAttributeValue");
    // The module may report fewer bytes on the second call, so the string is cut to that length.
    value.resize(attribute.ulValueLen);
    return value;
}

} // namespace qo
