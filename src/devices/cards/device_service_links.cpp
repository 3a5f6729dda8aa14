/*
 * Wipes HSM credentials when they are cleared, destroyed or overwritten, and holds the one
 * process-wide set of service links that the device layer reads.
 */
#include "devices/cards/device_service_links.h"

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

TQOHSMCredentials& TQOHSMCredentials::operator=(const TQOHSMCredentials& other) {
    if (this != &other) {
        // The old values are wiped before the copy replaces them.
        Clear();
        User = other.User;
        Password = other.Password;
        Otp = other.Otp;
        OtpId = other.OtpId;
    }
    return *this;
}

TDeviceServiceLinks& DeviceServiceLinks() {
    static TDeviceServiceLinks links;
    return links;
}

} // namespace qo
