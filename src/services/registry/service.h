#pragma once

#include "services/registry/service_types.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qo {

class TQoMemorySession;
class TRegIniStore;

// The root of the remote-service family. A service reads its keys from its section of the services store
// each time it needs them; a session parameter named by the service name, "." and the key comes first.
//
// Services are made through their class descriptor (ServiceClass::Create), which runs Initialize last, and
// are held by std::shared_ptr: a holder (a device session, the main window) keeps its service valid even
// when the registry reloads and drops its own reference.
class TQOService : public std::enable_shared_from_this<TQOService> {
public:
    explicit TQOService(const TServiceSetup& setup);
    virtual ~TQOService();
    TQOService(const TQOService&) = delete;
    TQOService& operator=(const TQOService&) = delete;

    static const ServiceClass ClassInfo;
    virtual const ServiceClass& Class() const { return ClassInfo; }
    bool InheritsFrom(const ServiceClass& serviceClass) const { return Class().InheritsFrom(serviceClass); }

    const std::string& Id() const { return id_; }
    const std::string& Name() const { return name_; }
    const std::string& Url() const { return url_; }
    bool AddedByCode() const { return addedByCode_; }
    // The session as a full session; nullptr when the registry's settings have none, or another kind.
    TQoMemorySession* Session() const;
    ISettingSession* SettingSession() const { return session_; }
    TQOServices* Services() const { return services_; }

    virtual bool IsLogActive() const;
    // The kind of service as a text of the data module, in the session's language.
    virtual std::string GetDescription() const;
    // Runs last when the service is made. Empty here.
    virtual void Initialize() {}

    // The parameter service name + "." + key when the session has one (even empty), else the key of the
    // service's section; empty when missing.
    std::string ReadValue(std::string_view key) const;
    // The two halves of ReadValue, for a reader that puts another source between them: the parameter
    // (nothing when the session has none), and the key of the service's section (empty when missing).
    std::optional<std::string> ReadParamValue(std::string_view key) const;
    std::string ReadStoreValue(std::string_view key) const;
    // Writes only when the value differs from what ReadValue answers (compared exactly) and the store
    // may be written; nothing is reported otherwise.
    void WriteValue(std::string_view key, std::string_view value) const;
    // Empties the key of the service's section when it holds a value and the store may be written, whatever
    // a parameter says; a refused write is logged.
    void ClearStoreValue(std::string_view key) const;
    bool IsDisabled() const;
    // Appends a line to the program log when the service's logging is on.
    void WriteLog(const std::string& text) const;

protected:
    // A data-module text in the session's language (Italian without a data module).
    std::string DataModuleText(std::string_view key) const;

private:
    friend class TQOServices; // detaches its services when it goes

    // Writes the key of the service's section when the store may be written; a refused write is logged.
    void WriteStoreValue(std::string_view key, std::string_view value) const;

    std::string id_;
    std::string name_;
    std::string url_;
    ISettingSession* session_;
    bool addedByCode_;
    TQOServices* services_;
};

// Makes a service of class T from its setup and runs its Initialize: the factory of every concrete class.
template <typename T> std::shared_ptr<TQOService> CreateService(const TServiceSetup& setup) {
    auto service = std::make_shared<T>(setup);
    service->Initialize();
    return service;
}

} // namespace qo
