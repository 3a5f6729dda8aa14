#include "services/orvanta_ra_service.h"

namespace qo {

constinit const ServiceClass TQOServiceOrvantaRA::ClassInfo{"TQOServiceOrvantaRA", &TQOWebService::ClassInfo,
                                                            &CreateService<TQOServiceOrvantaRA>};

} // namespace qo
