/*
 * Registers the biometric decryption class under TQOHSMDecryptService, with a factory that creates
 * its instances.
 */
#include "services/decrypt_biometric_service.h"

namespace qo {

constinit const ServiceClass TQOServiceDecryptBiometricData::ClassInfo{
    "TQOServiceDecryptBiometricData", &TQOHSMDecryptService::ClassInfo, &CreateService<TQOServiceDecryptBiometricData>};

} // namespace qo
