/*
 * Registers TQOServiceDaDizUtils as a signing-service class whose factory creates its instances.
 */
#include "services/dadiz_service.h"

namespace qo {

constinit const ServiceClass TQOServiceDaDizUtils::ClassInfo{"TQOServiceDaDizUtils", &TQOHSMSignService::ClassInfo,
                                                             &CreateService<TQOServiceDaDizUtils>};

} // namespace qo
