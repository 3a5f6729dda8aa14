#pragma once

#include "services/hsm_services.h"

namespace qo {

// The biometric-data decryption service.
// Its operations come with the service's own module; until then they answer false.
class TQOServiceDecryptBiometricData : public TQOHSMDecryptService {
public:
    using TQOHSMDecryptService::TQOHSMDecryptService;
    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }
    bool DecryptCMS(std::istream&, std::ostream&) override { return false; }
    bool DecryptRSA(std::istream&, std::ostream&) override { return false; }
};

} // namespace qo
