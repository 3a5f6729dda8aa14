#pragma once

#include "services/hsm_services.h"

namespace qo {

// The DaDiz HSM signing service.
// Its operations come with the service's own module; until then they answer false.
class TQOServiceDaDizUtils : public TQOHSMSignService {
public:
    using TQOHSMSignService::TQOHSMSignService;
    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }
};

} // namespace qo
