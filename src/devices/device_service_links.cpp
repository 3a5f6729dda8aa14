/*
 * Wipes the HSM credentials' secrets on Clear and on destruction, and keeps one program-wide
 * service-links object, created on first use.
 */
#include "devices/device_service_links.h"

#include "common/secure_wipe.h"

namespace qo {

void TQOHSMCredentials::Clear() {
    WipeString(User);
    WipeString(Password);
    WipeString(Otp);
    OtpId = -1;
}

TQOHSMCredentials::~TQOHSMCredentials() {
    WipeString(Password);
    WipeString(Otp);
}

TDeviceServiceLinks& DeviceServiceLinks() {
    static TDeviceServiceLinks links;
    return links;
}

} // namespace qo
