/*
 * Registers TQOServiceDossiva as a content-management service class, with a factory that creates
 * its instances.
 */
#include "services/dossiva_service.h"

namespace qo {

constinit const ServiceClass TQOServiceDossiva::ClassInfo{"TQOServiceDossiva", &TQOContentManagementService::ClassInfo,
                                                          &CreateService<TQOServiceDossiva>};

} // namespace qo
