#pragma once

#include "common/plugin_loader.h"
#include "services/remote_signing/hsm_services.h"

#include <memory>
#include <string>

namespace qo {

// The DaDiz utility component: the plugin object of the class QO_DADIZ_CLASS_ID (services/remote_signing/dadiz_abi.h).
// A failing call raises QOException with the component's code and text.
class IQODaDizUtils {
public:
    // Takes an object of the DaDiz class; its library stays loaded while the object lives.
    IQODaDizUtils(std::shared_ptr<TPluginLibrary> library, TPluginObjectPtr object);

    void Configure(const std::string& xml);
    // The user's certificate, DER or PEM.
    std::string GetCertificate();
    // The raw signature of a DigestInfo.
    std::string SignData(const std::string& digestInfo);

private:
    [[noreturn]] void RaiseLastError(const char* operation);

    std::shared_ptr<TPluginLibrary> library_;
    TPluginObjectPtr object_;
};

// The DaDiz HSM signing service: it drives the DaDiz component with a configuration document holding the
// service's address, proxy, time-outs, the signer's alias and the PINs, and signs a DigestInfo it builds.
// Its errors are not caught here: they reach the device session or the signing step.
class TQOServiceDaDizUtils : public TQOHSMSignService {
public:
    using TQOHSMSignService::TQOHSMSignService;
    ~TQOServiceDaDizUtils() override;
    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }

    // User "Alias" and password "Pin", before and after the certificate is loaded.
    TQOHSMCredentialsUI GetCredentialsUI() const override;
    bool LoadCertificates(TQOMemoryCertificateStore& store) override;
    bool Sign(const std::string& hash, std::string& signature) override;

    // The component, made on first use from the library "LibName" names in the program folder, or from the
    // registered class when "LibName" is blank. A failure keeps nothing, so the next use tries again.
    IQODaDizUtils& GetDaDiz();
    // Sets the signer's and the set-up's values in the kept configuration document and answers its text.
    std::string GetConfigText();
    // The DER DigestInfo of a SHA-256 hash (32 bytes; any other length raises QOException).
    static std::string MakeDigestInfo(const std::string& hash);

protected:
    // The component's answers are the caller's to handle: a failed call raises its text, with no box.
    [[noreturn]] void RaiseRemoteFailure(const std::string& text) override;

private:
    std::unique_ptr<IQODaDizUtils> dadiz_;
};

} // namespace qo
