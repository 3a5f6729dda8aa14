/*
 * Reads a web service's credentials, authentication kind and time-outs from its stored values. It
 * also builds a pugixml configuration document from the service's URL, the program's proxy
 * settings and its valid time-outs, and caches it. SetConfigValue edits that cached document,
 * building it first if needed.
 */
#include "services/registry/web_service.h"

#include "common/stored_data_codec.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"

#include <charconv>

namespace qo {

constinit const ServiceClass TQOWebService::ClassInfo{"TQOWebService", &TQOService::ClassInfo,
                                                      &CreateService<TQOWebService>};

TQOWebService::~TQOWebService() = default;

std::string TQOWebService::GetPassword() const {
    // Username goes through the same stored-password decoding as Password.
    return DecodeStoredPassword(ReadValue("Password"), false);
}

std::string TQOWebService::GetUsername() const {
    return DecodeStoredPassword(ReadValue("Username"), false);
}

TAuthenticationType TQOWebService::GetAuthenticationType() const {
    return ParseAuthentication(ReadValue("Authentication"));
}

TAuthenticationType TQOWebService::ParseAuthentication(std::string_view text) {
    // The stored text gets the "at" prefix so it can meet the enum names, e.g. "basic" becomes
    // "atbasic". A result of 0 or below yields atNone.
    const int value = NameToEnum(EnumNameTable<TAuthenticationType>::Names, "at" + std::string(text));
    return value > 0 ? static_cast<TAuthenticationType>(value) : atNone;
}

std::optional<int> ParseServiceTimeout(std::string_view text) {
    int value = 0;
    // The leading-digit test rejects a sign or a space; without it, from_chars would accept a
    // leading '-'. For example, "-5" and "" both give nullopt.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow sets an error, and trailing text leaves end short of the text's end, so "15s" and
    // "99999999999" both fail while "1500" gives 1500.
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

pugi::xml_document& TQOWebService::GetConfigXml() {
    // Built only once, so later changes to the settings or to the stored time-outs do not reach
    // the kept document.
    if (!configXml_) {
        auto document = std::make_unique<pugi::xml_document>();
        BuildConfigXml(*document);
        configXml_ = std::move(document);
    }
    return *configXml_;
}

void TQOWebService::BuildConfigXml(pugi::xml_document& document) const {
    document.reset();
    pugi::xml_node root = document.append_child("Config");
    root.append_child("Url").text().set(Url().c_str());
    const TSessionOrTemporary session(Session());
    const TSettingOptions& settings = session->GetSettingOptions();
    // The proxy elements are written only as a group, and only when a proxy server is set.
    if (!settings.GetPROXY_SERVER().empty()) {
        root.append_child("ProxyServer").text().set(settings.GetPROXY_SERVER().c_str());
        root.append_child("ProxyPort").text().set(settings.GetPROXY_PORT());
        root.append_child("ProxyUsername").text().set(settings.GetPROXY_USERNAME().c_str());
        root.append_child("ProxyPassword").text().set(settings.GetPROXY_PASSWORD().c_str());
        root.append_child("ProxyAuthentication")
            .text()
            .set(std::string(EnumToName(settings.GetPROXY_AUTHENTICATION())).c_str());
    }
    for (const std::string_view key : kServiceTimeoutKeys) {
        const std::string text = ReadValue(key);
        if (ParseServiceTimeout(text)) {
            // The stored text itself is written, and only when it parses.
            root.append_child(std::string(key).c_str()).text().set(text.c_str());
        }
    }
}

void TQOWebService::SetConfigValue(std::string_view name, std::string_view value) {
    pugi::xml_node root = GetConfigXml().document_element();
    const std::string childName(name);
    pugi::xml_node child = root.child(childName.c_str());
    if (!child) {
        child = root.append_child(childName.c_str());
    }
    child.text().set(std::string(value).c_str());
}

void TQOWebService::SetConfigInteger(std::string_view name, int number) {
    SetConfigValue(name, std::to_string(number));
}

} // namespace qo
