#pragma once

#include "common/enum_names.h"
#include "devices/cards/device_service_links.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qo {

class ISettingSession;
class TQOService;
class TQOServices;

// How a service authenticates: no credentials, HTTP basic with the installation's embedded user and
// password, HTTP basic with the service's user and password, or the service's user and password given to
// the proxy.
enum TAuthenticationType : int {
    atNone = 0,
    atBasicEmbed = 1,
    atBasic = 2,
    atBasicProxy = 3,
};

template <> struct EnumNameTable<TAuthenticationType> {
    static constexpr std::string_view Names[] = {"atNone", "atBasicEmbed", "atBasic", "atBasicProxy"};
};

// What a service is made with: the session whose parameters override its keys (may be none), the registry
// that holds it, its section name, its type id, its address and whether code registered it.
struct TServiceSetup {
    ISettingSession* Session = nullptr;
    TQOServices* Services = nullptr;
    std::string Name;
    std::string Id;
    std::string Url;
    bool AddedByCode = false;
};

// A class of the service family, as a value: its name, its parent and how to make one. Abstract classes
// have no factory.
struct ServiceClass {
    std::string_view Name;
    const ServiceClass* Parent = nullptr;
    std::shared_ptr<TQOService> (*Create)(const TServiceSetup& setup) = nullptr;

    // This class or one derived from it.
    bool InheritsFrom(const ServiceClass& other) const {
        for (const ServiceClass* c = this; c; c = c->Parent) {
            if (c == &other) {
                return true;
            }
        }
        return false;
    }
};

// A service registered by code (name, class, address), and a row of the service-type table (type id in
// Name, no address).
// The texts are views: the table's are literals, and a caller's live for the call that takes the record.
struct TServiceInfo {
    std::string_view Name;
    const qo::ServiceClass* ServiceClass = nullptr;
    std::string_view Url;
};

// The credential fields that a service asks for besides the user name.
enum TQOHSMCredentialField : std::uint8_t {
    cfPassword = 1,
    cfOtp = 2,
};
using TQOHSMCredentialFields = std::uint8_t;

// What the credentials dialog shows; an empty caption leaves the dialog's own label.
struct TQOHSMCredentialsUI {
    TQOHSMCredentialFields Fields = 0;
    std::string UserCaption;
    std::string PasswordCaption;
    std::string OtpCaption;
};

} // namespace qo
