#pragma once

#include "services/web_service.h"

namespace qo {

// The registration service object, registered by code under the name "ORVANTARA".
// Its fields and overrides come with the registration service's module.
class TQOServiceOrvantaRA : public TQOWebService {
public:
    using TQOWebService::TQOWebService;
    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }
};

} // namespace qo
