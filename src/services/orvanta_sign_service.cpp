/*
 * Registers the remote signing class under the signing-service class, and its automatic variant
 * under the remote signing class. The automatic variant is therefore a kind of remote signing
 * service, and each class has its own factory.
 */
#include "services/orvanta_sign_service.h"

namespace qo {

constinit const ServiceClass TQOServiceOrvantaSign::ClassInfo{"TQOServiceOrvantaSign", &TQOHSMSignService::ClassInfo,
                                                              &CreateService<TQOServiceOrvantaSign>};
constinit const ServiceClass TQOServiceOrvantaAutomaticSign::ClassInfo{"TQOServiceOrvantaAutomaticSign",
                                                                       &TQOServiceOrvantaSign::ClassInfo,
                                                                       &CreateService<TQOServiceOrvantaAutomaticSign>};

} // namespace qo
