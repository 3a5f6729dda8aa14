#pragma once

#include "devices/cards/pkcs11/pkcs11_error.h"
#include "devices/cards/pkcs11/pkcs11_module.h"

#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace qo {

// One session on a token, closed when the object goes. It holds its module, so the module outlives it.
class Pkcs11Session {
public:
    Pkcs11Session(std::shared_ptr<Pkcs11Module> module, CK_SLOT_ID slot, bool readWrite);
    ~Pkcs11Session();
    Pkcs11Session(const Pkcs11Session&) = delete;
    Pkcs11Session& operator=(const Pkcs11Session&) = delete;

    Pkcs11Module& Module() const { return *module_; }
    CK_FUNCTION_LIST* Functions() const { return module_->Functions(); }
    CK_SESSION_HANDLE Handle() const { return handle_; }
    CK_SLOT_ID Slot() const { return slot_; }
    Pkcs11TokenInfo TokenInfo() const { return module_->TokenInfo(slot_); }

    // userType: CKU_USER, CKU_SO or CKU_CONTEXT_SPECIFIC. A user login on a token that this process has
    // logged in already succeeds only with the PIN that logged it in (the module keeps it, wiped when the
    // token's last session of the process closes); any other PIN raises CKR_PIN_INCORRECT without reaching
    // the token's check. True when this call logged the token in, false when it was logged in already.
    bool Login(CK_USER_TYPE userType, const std::string& pin);
    void Logout();
    // Sets the user PIN; needs an SO login.
    void InitPIN(const std::string& pin);
    void SetPIN(const std::string& oldPin, const std::string& newPin);

    // The objects that match the template, in the module's order.
    std::vector<CK_OBJECT_HANDLE> FindObjects(std::span<CK_ATTRIBUTE> attributes) const;
    // A variable-length attribute as raw bytes.
    std::string GetAttributeBytes(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const;
    // A fixed-size attribute (CK_BBOOL, CK_ULONG, ...).
    template <typename T> T GetAttribute(CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) const {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        CK_ATTRIBUTE attribute{type, &value, sizeof value};
        CheckRv(Functions()->C_GetAttributeValue(handle_, object, &attribute, 1), "C_GetAttributeValue");
        return value;
    }

private:
    std::shared_ptr<Pkcs11Module> module_;
    CK_SLOT_ID slot_;
    CK_SESSION_HANDLE handle_ = CK_INVALID_HANDLE;
};

// An attribute of a template that points at a value the caller keeps alive.
template <typename T> CK_ATTRIBUTE MakeAttribute(CK_ATTRIBUTE_TYPE type, T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        return {type, value.data(), value.size()};
    } else {
        static_assert(std::is_trivially_copyable_v<T>);
        return {type, &value, sizeof value};
    }
}

} // namespace qo
