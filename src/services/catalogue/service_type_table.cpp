/*
 * Holds a fixed compile-time table that pairs each service type id with the class whose ClassInfo
 * creates that service. ServiceTypeTable hands out a read-only view of the table without copying
 * it.
 */
#include "services/catalogue/service_type_table.h"

#include "services/archive/dossiva_service.h"
#include "services/remote_signing/cosign_service.h"
#include "services/remote_signing/dadiz_service.h"
#include "services/remote_signing/decrypt_biometric_service.h"
#include "services/remote_signing/orvanta_sign_service.h"

#include <array>

namespace qo {

namespace {

// Two type ids lead to TQOServiceCoSign, so a section may name either one. The third field is
// empty in every entry.
constexpr std::array kServiceTypes = {
    TServiceInfo{"com.orvanta.dossiva", &TQOServiceDossiva::ClassInfo, ""},
    TServiceInfo{"it.ferrovent.cosign", &TQOServiceCoSign::ClassInfo, ""},
    TServiceInfo{"com.orvanta.ca.cosign", &TQOServiceCoSign::ClassInfo, ""},
    TServiceInfo{"com.orvanta.ca.decrypt", &TQOServiceDecryptBiometricData::ClassInfo, ""},
    TServiceInfo{"com.pellamar.dadiz.utils", &TQOServiceDaDizUtils::ClassInfo, ""},
    TServiceInfo{"com.orvanta.ca.sign", &TQOServiceOrvantaSign::ClassInfo, ""},
    TServiceInfo{"com.orvanta.ca.automaticsign", &TQOServiceOrvantaAutomaticSign::ClassInfo, ""},
};

} // namespace

std::span<const TServiceInfo> ServiceTypeTable() {
    return kServiceTypes;
}

} // namespace qo
