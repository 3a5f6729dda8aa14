#pragma once

#include "services/hsm_services.h"

namespace qo {

// The co-sign remote signature service.
// Its operations come with the service's own module; until then they answer false.
class TQOServiceCoSign : public TQOHSMSignService {
public:
    using TQOHSMSignService::TQOHSMSignService;
    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }
};

} // namespace qo
