#pragma once

#include "common/qo_exception.h"

#include <p11-kit/pkcs11.h>

#include <string>
#include <string_view>

namespace qo {

// The name of a PKCS#11 return value ("CKR_PIN_INCORRECT"); "CKR_VENDOR_DEFINED" or "unknown" for values
// the table does not hold.
std::string CkrName(CK_RV rv);

// A PKCS#11 call that failed: the function, the return value's name and the value,
// "C_Login: CKR_PIN_INCORRECT (0x000000A0)". The text never carries the call's arguments.
class Pkcs11Error : public QOException {
public:
    Pkcs11Error(std::string_view function, CK_RV rv);
    // A failure without a return value, such as a module that does not load.
    explicit Pkcs11Error(const std::string& text) : QOException(text) {}

    CK_RV Rv() const noexcept { return rv_; }
    const std::string& Function() const noexcept { return function_; }

private:
    CK_RV rv_ = CKR_GENERAL_ERROR;
    std::string function_;
};

// Raises Pkcs11Error for any value but CKR_OK.
inline void CheckRv(CK_RV rv, std::string_view function) {
    if (rv != CKR_OK) {
        throw Pkcs11Error(function, rv);
    }
}

} // namespace qo
