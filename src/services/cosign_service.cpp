#include "services/cosign_service.h"

namespace qo {

constinit const ServiceClass TQOServiceCoSign::ClassInfo{"TQOServiceCoSign", &TQOHSMSignService::ClassInfo,
                                                         &CreateService<TQOServiceCoSign>};

} // namespace qo
