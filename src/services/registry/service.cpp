/*
 * Implements the base remote service. Its identity is copied from the setup once, and each setting
 * is looked up on demand: first as a session parameter under the service's name, then in the
 * service's section of a store file obtained anew from NewStoreFile on every read or write. Writes
 * go to the store only, and texts fall back to the built-in Italian table.
 */
#include "services/registry/service.h"

#include "common/program_log.h"
#include "common/qo_exception.h"
#include "core/session/session.h"
#include "core/settings/setting_session.h"
#include "core/texts/translation_catalogue.h"
#include "services/registry/service_registry.h"

namespace qo {

// Because of constinit, this descriptor is built at compile time, so other files can read it
// during their own static initialization.
constinit const ServiceClass TQOService::ClassInfo{"TQOService", nullptr, &CreateService<TQOService>};

TQOService::TQOService(const TServiceSetup& setup)
    : id_(setup.Id), name_(setup.Name), url_(setup.Url), session_(setup.Session), addedByCode_(setup.AddedByCode),
      services_(setup.Services) {}

TQOService::~TQOService() = default;

TQoMemorySession* TQOService::Session() const {
    return dynamic_cast<TQoMemorySession*>(session_);
}

bool TQOService::IsLogActive() const {
    // Only the exact text "1" turns logging on; "true" or "01" leave it off, and IsDisabled
    // follows the same rule.
    return ReadValue("LogActive") == "1";
}

std::string TQOService::GetDescription() const {
    return DataModuleText("IDS_190");
}

std::string TQOService::DataModuleText(std::string_view key) const {
    TQoMemorySession* session = Session();
    if (session && DataModuleAvailable()) {
        return std::string(session->GetDM().Lang().Text(key));
    }
    return std::string(Translate(kDataModuleTable, key, ltItalian));
}

std::string TQOService::ReadValue(std::string_view key) const {
    // A parameter found with an empty value still wins, and the store is not read.
    if (std::optional<std::string> param = ReadParamValue(key)) {
        return std::move(*param);
    }
    return ReadStoreValue(key);
}

std::optional<std::string> TQOService::ReadParamValue(std::string_view key) const {
    if (session_) {
        TSettingParam param = session_->SettingParams().GetSettingParam(name_, key);
        if (!param.NotFound) {
            return std::move(param.Value);
        }
    }
    return std::nullopt;
}

std::string TQOService::ReadStoreValue(std::string_view key) const {
    if (!services_) {
        return {};
    }
    return services_->NewStoreFile().ReadString(name_, key, "");
}

void TQOService::WriteValue(std::string_view key, std::string_view value) const {
    // The comparison goes through ReadValue, so a session parameter counts. For example, with
    // parameter "1" and store value "0", writing "1" leaves the store unchanged.
    if (!services_ || ReadValue(key) == value) {
        return;
    }
    WriteStoreValue(key, value);
}

void TQOService::ClearStoreValue(std::string_view key) const {
    // ReadStoreValue answers empty when services_ is null, so WriteStoreValue is reached here only
    // when a services object exists.
    if (!ReadStoreValue(key).empty()) {
        WriteStoreValue(key, "");
    }
}

void TQOService::WriteStoreValue(std::string_view key, std::string_view value) const {
    if (!services_->IsStoreWritable()) {
        return;
    }
    try {
        services_->NewStoreFile().WriteString(name_, key, value);
    } catch (const QOException& e) {
        // A store that refuses the write drops it; the line says why.
        WriteLogLine("TQOService.WriteValue " + name_ + "." + std::string(key) + " not written: " + e.what());
    }
}

bool TQOService::IsDisabled() const {
    return ReadValue("Disabled") == "1";
}

void TQOService::WriteLog(const std::string& text) const {
    if (IsLogActive()) {
        WriteLogLine(text);
    }
}

} // namespace qo
