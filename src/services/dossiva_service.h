#pragma once

#include "services/hsm_services.h"

namespace qo {

// The document-archive service.
// Its operations come with the service's own module; until then they answer false.
class TQOServiceDossiva : public TQOContentManagementService {
public:
    using TQOContentManagementService::TQOContentManagementService;
    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }
    bool Archive(const std::string&, const std::vector<std::pair<std::string, std::string>>*) override { return false; }
};

} // namespace qo
