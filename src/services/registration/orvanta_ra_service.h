#pragma once

#include "services/registration/quillora_services.h"
#include "services/registry/web_service.h"

#include <memory>
#include <string>

namespace qo {

// The registration service object, registered by code under the name "ORVANTARA". Its account and its
// logging switch are fields that the main window sets, not keys of the services store; the store's section
// "ORVANTARA" and the parameters "ORVANTARA.<key>" still give it its time-outs.
class TQOServiceOrvantaRA : public TQOWebService {
public:
    using TQOWebService::TQOWebService;
    ~TQOServiceOrvantaRA() override;

    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }

    // The HTTP Basic user; empty: the calls carry no credentials.
    std::string User;
    // Whether requests and answers are logged (the store's "LogActive" is not read).
    bool LogActive = false;

    // The password of User. The text it replaces, and the last one when the object goes, is wiped.
    const std::string& Password() const { return password_; }
    void SetPassword(std::string password);

    bool IsLogActive() const override;
    std::string GetUsername() const override;
    std::string GetPassword() const override;
    // atBasic with a user, else atNone (the store's "Authentication" is not read).
    TAuthenticationType GetAuthenticationType() const override;

protected:
    // Every client checks the service's certificate against the installation's pins on each connection, and
    // sends nothing to a server that fails the check or to an address without TLS.
    void RIOCreated(SoapClient& client) override;
    // Rewrites every request into the form the registration service accepts.
    void DoBeforeExecute(std::string_view operation, std::string& request) override;

private:
    std::string password_;
};

// A new client of the registration port for the service (its own address when url is empty), so that each
// call takes the service's current account, logging switch and time-outs.
std::unique_ptr<IQuilloraServices> GetRaService(TQOServiceOrvantaRA& service, const std::string& url = {});

} // namespace qo
