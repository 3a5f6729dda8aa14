#pragma once

#include "services/service.h"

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

private:
    std::unique_ptr<pugi::xml_document> configXml_;
};

// A service time-out value counts only as a whole number of 0 or more (digits only, fitting an int).
std::optional<int> ParseServiceTimeout(std::string_view text);

} // namespace qo
