#pragma once

// The session's companions that other modules build: the data module, the terminal-server bridge and the
// tablet model's canvas fitting. The session reaches them through these interfaces, and each module sets its
// factory in its start-up step; until one is set, the companion is not available.

#include "core/texts/translation_catalogue.h"

#include <functional>
#include <memory>
#include <string>

namespace qo {

class TQoMemorySession;

// The device session that a data module holds open, as a child session's parameters borrow it. The device
// session itself implements it, so the index and the certificate name carry names apart from its fields.
class IOpenDeviceSession {
public:
    virtual ~IOpenDeviceSession() = default;

    virtual std::string ReaderName() const = 0;
    virtual int DeviceReaderIndex() const = 0;
    virtual std::string Pin() const = 0;
    // The subject common name of the chosen certificate.
    virtual std::string ChosenCertificateName() const = 0;

    // Whether the session holds a local key store, its location and the last password used on it.
    virtual bool HasLocalStorage() const = 0;
    virtual std::string LocalStorageLocation() const = 0;
    virtual std::string LocalStoragePassword() const = 0;

    // Whether the session holds a remote HSM service, and that service's stored credentials.
    virtual bool HasHSMService() const = 0;
    virtual std::string HSMUsername() const = 0;
    virtual std::string HSMPassword() const = 0;
    virtual std::string HSMOtp() const = 0;
};

// The session's data module, as the session and the message layer reach it.
class IDataModule {
public:
    virtual ~IDataModule() = default;

    // The open device session; nullptr when none is open.
    virtual const IOpenDeviceSession* GetDeviceSession() const = 0;
    // Switches the data module's translations to the session's language.
    virtual void ApplyLanguage() = 0;
    // The translation component: the data module's table in the session's language.
    virtual const Translator& Lang() const = 0;
    // The document being worked on, shown in the captions of the message boxes.
    virtual const std::string& DocumentName() const = 0;
    // The record of reported messages: every error and warning is counted, and the last error kept.
    virtual void CountMessage() = 0;
    virtual void SetLastError(int code, const std::string& text) = 0;
};

// The session's terminal-server bridge: the client-side component of a remote-desktop session. The session
// creates and frees it; the cursor manager has the client confine its own mouse through it.
class ITerminalServerBridge {
public:
    virtual ~ITerminalServerBridge() = default;

    // The client keeps its mouse on its primary monitor for the context (a form's identity).
    virtual void PrimaryMonitorConstraints(const std::string& contextId) = 0;
    // The client drops the context's constraints; an empty id drops every context's.
    virtual void RemoveConstraints(const std::string& contextId) = 0;
    // The client puts its cursor back as the name says (empty: the middle of its primary monitor).
    virtual void RestoreCursorPosition(const std::string& name) = 0;
};

using DataModuleFactory = std::function<std::unique_ptr<IDataModule>(TQoMemorySession& session)>;
using TerminalServerFactory =
    std::function<std::unique_ptr<ITerminalServerBridge>(TQoMemorySession& session, const std::string& progId)>;
// Fits a canvas width and height to the aspect ratio of the session's signature area; answers whether it
// changed them.
using CanvasAreaFitter = std::function<bool(TQoMemorySession& session, int& width, int& height)>;

// Setting an empty function withdraws the companion.
void SetDataModuleFactory(DataModuleFactory factory);
void SetTerminalServerFactory(TerminalServerFactory factory);
void SetCanvasAreaFitter(CanvasAreaFitter fitter);

bool DataModuleAvailable();
const DataModuleFactory& GetDataModuleFactory();
const TerminalServerFactory& GetTerminalServerFactory();
const CanvasAreaFitter& GetCanvasAreaFitter();

} // namespace qo
