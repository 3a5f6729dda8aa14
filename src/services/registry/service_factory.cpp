#include "services/registry/service_factory.h"

#include "common/qo_exception.h"
#include "common/text_utils.h"
#include "services/remote_signing/cosign_service.h"
#include "services/remote_signing/dadiz_service.h"
#include "services/remote_signing/decrypt_biometric_service.h"
#include "services/archive/dossiva_service.h"
#include "services/remote_signing/orvanta_sign_service.h"

#include <array>

namespace qo {

namespace {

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

std::span<const TServiceInfo> TQOServiceFactory::TypeTable() {
    return kServiceTypes;
}

const ServiceClass* TQOServiceFactory::FindClass(std::string_view id) {
    for (const TServiceInfo& row : kServiceTypes) {
        if (SameText(row.Name, id)) {
            return row.ServiceClass;
        }
    }
    return nullptr;
}

std::shared_ptr<TQOService> TQOServiceFactory::CreateFromStore(ISettingSession* session, TQOServices* services,
                                                               std::string_view url, std::string_view id,
                                                               std::string_view name) {
    const ServiceClass* serviceClass = FindClass(id);
    if (!serviceClass) {
        return nullptr;
    }
    return serviceClass->Create(
        TServiceSetup{session, services, std::string(name), std::string(id), std::string(url), false});
}

std::shared_ptr<TQOService> TQOServiceFactory::CreateFromInfo(ISettingSession* session, TQOServices* services,
                                                              const TServiceInfo& info) {
    if (!info.ServiceClass || !info.ServiceClass->Create) {
        throw QOException("The service \"" + std::string(info.Name) + "\" has no class that can be made");
    }
    return info.ServiceClass->Create(
        TServiceSetup{session, services, std::string(info.Name), std::string(info.Name), std::string(info.Url), true});
}

} // namespace qo
