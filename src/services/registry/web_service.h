#pragma once

#include "services/registry/service.h"
#include "services/transport/soap_client.h"

#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

namespace qo {

// The base of every SOAP service: its credentials and authentication kind from its section, and the
// configuration document that a service may hand to a component of its own.
class TQOWebService : public TQOService {
public:
    using TQOService::TQOService;
    ~TQOWebService() override;

    static const ServiceClass ClassInfo;
    const ServiceClass& Class() const override { return ClassInfo; }

    // "Password" and "Username" in the stored-password form; untagged text is used as it is.
    virtual std::string GetPassword() const;
    virtual std::string GetUsername() const;
    virtual TAuthenticationType GetAuthenticationType() const;

    // "basicEmbed", "basic" or "basicProxy" in any letter case; anything else is atNone.
    static TAuthenticationType ParseAuthentication(std::string_view text);

    // The configuration document, built on first use and kept.
    pugi::xml_document& GetConfigXml();
    // Root "Config" with "Url", the program's proxy when one is set, and the service's valid time-outs.
    void BuildConfigXml(pugi::xml_document& document) const;
    // Sets the text of the root's first child of that name, appending the child when there is none.
    void SetConfigValue(std::string_view name, std::string_view value);
    void SetConfigInteger(std::string_view name, int number);

    // A new SOAP client of the port for the service's address (or url when not empty): the program's proxy
    // and time-outs, the service's own valid time-outs, the hooks below, and the credentials hook when the
    // service authenticates. The client keeps the service alive while it exists.
    std::unique_ptr<SoapClient> CreateHTTPRIO(const SoapPortDescriptor& port, const std::string& url = {});
    // The client's hooks: the service may rewrite the request, and the exchange is logged with every secret
    // masked when the service's logging is on; before the POST, the credentials of the authentication kind.
    void BeforeExecute(std::string_view operation, std::string& request, const SoapPortDescriptor& port);
    void AfterExecute(std::string_view operation, const std::string& response, const SoapPortDescriptor& port);
    void WebNodeBeforePost(TSoapHttpRequest& request);

protected:
    // Called with each new client at the end of its set-up. Empty here.
    virtual void RIOCreated(SoapClient&) {}
    // May rewrite the outgoing envelope before it is logged and sent. Empty here.
    virtual void DoBeforeExecute(std::string_view, std::string&) {}
    // Sees the response body before it is logged. Empty here.
    virtual void DoAfterExecute(std::string_view, const std::string&) {}

private:
    std::unique_ptr<pugi::xml_document> configXml_;
};

// The service's own time-outs of its SOAP clients, in milliseconds: connect, send, receive.
inline constexpr std::string_view kServiceTimeoutKeys[] = {"ConnectTimeout", "SendTimeout", "ReceiveTimeout"};

// A service time-out value counts only as a whole number of 0 or more (digits only, fitting an int).
std::optional<int> ParseServiceTimeout(std::string_view text);

} // namespace qo
