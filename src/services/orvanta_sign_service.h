#pragma once

#include "services/hsm_services.h"

namespace qo {

// The remote signing service.
// Its operations come with the service's own module; until then they answer false.
class TQOServiceOrvantaSign : public TQOHSMSignService {
public:
    using TQOHSMSignService::TQOHSMSignService;
    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }
};

// The automatic variant of the remote signing service.
// Its operations come with the service's own module; until then they answer false.
class TQOServiceOrvantaAutomaticSign : public TQOServiceOrvantaSign {
public:
    using TQOServiceOrvantaSign::TQOServiceOrvantaSign;
    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }
};

} // namespace qo
