/*
 * Bridges the signing service to the DaDiz plugin component through its C function table.
 * IQODaDizUtils wraps one plugin object together with its library. It turns each nonzero status
 * into a QOException carrying the component's LastError code and text, and it copies
 * component-owned buffers into strings before handing them back through FreeBuffer.
 * TQOServiceDaDizUtils makes that component on first use and builds the UTF-8 XML configuration
 * that holds the alias and both PINs. Every certificate load and every signature runs the same
 * order: request credentials, get the component, Configure with freshly built text, then
 * GetCertificate or SignData.
 */
#include "services/remote_signing/dadiz_service.h"

#include "common/installation_values.h"
#include "common/qo_exception.h"
#include "common/secure_wipe.h"
#include "common/start_up_values.h"
#include "common/text_utils.h"
#include "core/messages/message_layer.h"
#include "core/texts/message_texts.h"
#include "devices/cards/certificate_store.h"
#include "platform/platform_error.h"
#include "platform/registry_hive.h"
#include "services/remote_signing/dadiz_abi.h"

#include <span>

namespace qo {

// The class registers under TQOHSMSignService with its own CreateService factory.
constinit const ServiceClass TQOServiceDaDizUtils::ClassInfo{"TQOServiceDaDizUtils", &TQOHSMSignService::ClassInfo,
                                                             &CreateService<TQOServiceDaDizUtils>};

namespace {

constexpr char kClassId[] = QO_DADIZ_CLASS_ID;
// Where the machine names the library of a registered class (its default value).
constexpr char kRegisteredClassKey[] = "Software\\Classes\\CLSID\\" QO_DADIZ_CLASS_ID "\\InprocServer32";

// This cast holds only because the DaDiz table begins with QoPluginObjectFunctions, so it may be
// applied only to objects of QO_DADIZ_CLASS_ID.
const QoDaDizFunctions& Functions(QoPluginObject* object) {
    return *reinterpret_cast<const QoDaDizFunctions*>(object->functions);
}

// A buffer the component filled, handed back to it when done.
class TComponentBuffer {
public:
    explicit TComponentBuffer(QoPluginObject* object) : object_(object) {}
    // The buffer goes back to the same object that filled it. A buffer whose data is still null is
    // never passed to FreeBuffer, so a failing call that filled nothing frees nothing.
    ~TComponentBuffer() {
        if (buffer_.data) {
            Functions(object_).FreeBuffer(object_, &buffer_);
        }
    }
    // Copying is deleted so one buffer can never be handed back twice.
    TComponentBuffer(const TComponentBuffer&) = delete;
    TComponentBuffer& operator=(const TComponentBuffer&) = delete;

    QoDaDizBuffer* Get() { return &buffer_; }
    // The component's memory is copied into a string, so the result outlives the buffer that is
    // freed when the wrapper leaves scope.
    std::string Bytes() const {
        return buffer_.data ? std::string(reinterpret_cast<const char*>(buffer_.data), buffer_.size) : std::string();
    }

private:
    QoPluginObject* object_;
    QoDaDizBuffer buffer_{nullptr, 0};
};

// Writes the document straight into one text, which the caller wipes (it holds the PINs).
class TTextWriter : public pugi::xml_writer {
public:
    explicit TTextWriter(std::string& text) : text_(text) {}
    // Each chunk that pugixml emits is appended to the caller's single string, so the serialized
    // document exists in that one place.
    void write(const void* data, std::size_t size) override { text_.append(static_cast<const char*>(data), size); }

private:
    std::string& text_;
};

// The library of the registered class; a blank name when the machine registers none.
std::string RegisteredLibrary() {
    // Reads the default value of the InprocServer32 key under the local machine root. Both a
    // missing value and a PlatformError give an empty name, which GetDaDiz reports as an
    // unregistered class.
    try {
        return platform::OpenHive(platform::RegistryRoot::LocalMachine)
            .ReadString(kRegisteredClassKey, "")
            .value_or(std::string());
    } catch (const platform::PlatformError&) {
        return {};
    }
}

// Ownership of the loaded library passes to IQODaDizUtils together with the new object, so the
// library stays loaded as long as the object; name is used only in the error text.
std::unique_ptr<IQODaDizUtils> CreateFrom(std::shared_ptr<TPluginLibrary> library, const std::string& name) {
    TPluginObjectPtr object;
    if (!CreateComObjectFromDll(kClassId, *library, object)) {
        throw QOException("Service library does not provide the DaDiz component: " + name);
    }
    return std::make_unique<IQODaDizUtils>(std::move(library), std::move(object));
}

} // namespace

IQODaDizUtils::IQODaDizUtils(std::shared_ptr<TPluginLibrary> library, TPluginObjectPtr object)
    : library_(std::move(library)), object_(std::move(object)) {}

// The component's own text is preferred. With a null or empty text the message falls back to, for
// example, "DaDiz component: SignData failed". In both cases the code is whatever LastError wrote,
// or 0 if it wrote nothing.
void IQODaDizUtils::RaiseLastError(const char* operation) {
    int code = 0;
    const char* text = Functions(object_.get()).LastError(object_.get(), &code);
    std::string message = text && *text ? text : std::string("DaDiz component: ") + operation + " failed";
    throw QOException(code, message);
}

void IQODaDizUtils::Configure(const std::string& xml) {
    if (Functions(object_.get()).Configure(object_.get(), xml.c_str()) != 0) {
        RaiseLastError("Configure");
    }
}

// The wrapper is declared before the call so the buffer is freed on both paths: after Bytes has
// copied it, or while RaiseLastError's exception unwinds.
std::string IQODaDizUtils::GetCertificate() {
    TComponentBuffer certificate(object_.get());
    if (Functions(object_.get()).GetCertificate(object_.get(), certificate.Get()) != 0) {
        RaiseLastError("GetCertificate");
    }
    return certificate.Bytes();
}

std::string IQODaDizUtils::SignData(const std::string& digestInfo) {
    TComponentBuffer signature(object_.get());
    // The DigestInfo goes over as bytes with an explicit size rather than as a C string, so
    // embedded zero bytes survive.
    const auto* data = reinterpret_cast<const std::uint8_t*>(digestInfo.data());
    if (Functions(object_.get()).SignData(object_.get(), data, digestInfo.size(), signature.Get()) != 0) {
        RaiseLastError("SignData");
    }
    return signature.Bytes();
}

TQOServiceDaDizUtils::~TQOServiceDaDizUtils() = default;

// This override always asks only for the password, so CredentialsIncomplete checks only the
// password, both before and after certificates are loaded.
TQOHSMCredentialsUI TQOServiceDaDizUtils::GetCredentialsUI() const {
    TQOHSMCredentialsUI ui;
    ui.Fields = cfPassword;
    ui.UserCaption = "Alias";
    ui.PasswordCaption = "Pin";
    return ui;
}

// A component once made is reused. dadiz_ is assigned only after CreateFrom succeeds, so any throw
// on the way leaves it null.
IQODaDizUtils& TQOServiceDaDizUtils::GetDaDiz() {
    if (dadiz_) {
        return *dadiz_;
    }
    const std::string libName = ReadValue("LibName");
    // With no LibName the component comes from the library registered for the class; an empty
    // registry value raises "Class not registered: " followed by the class id.
    if (IsBlank(libName)) {
        const std::string registered = RegisteredLibrary();
        if (IsBlank(registered)) {
            throw QOException(std::string("Class not registered: ") + kClassId);
        }
        dadiz_ = CreateFrom(TPluginLibrary::Load(registered), registered);
        return *dadiz_;
    }
    // The value names a file of the program folder and nothing else.
    const std::string notFound = "Service library not found : " + ProgramFolder() + libName;
    // A name that contains '/' or ".." gets the same not-found text as a failed load.
    if (libName.find('/') != std::string::npos || libName.find("..") != std::string::npos) {
        throw QOException(notFound);
    }
    std::shared_ptr<TPluginLibrary> library;
    try {
        library = TPluginLibrary::LoadFromFolder(ProgramFolder(), libName);
    } catch (const QOException&) {
        throw QOException(notFound);
    }
    dadiz_ = CreateFrom(std::move(library), libName);
    return *dadiz_;
}

std::string TQOServiceDaDizUtils::GetConfigText() {
    // This is the service's kept document, so values set here persist in it. The declaration is
    // prepended only when the first child is not already one, so repeated calls add it once.
    pugi::xml_document& document = GetConfigXml();
    if (document.first_child().type() != pugi::node_declaration) {
        pugi::xml_node declaration = document.prepend_child(pugi::node_declaration);
        declaration.append_attribute("version") = "1.0";
        declaration.append_attribute("encoding") = "UTF-8";
    }
    const TQOHSMCredentials& credentials = StoredCredentials();
    std::string environment = ReadValue("Environment");
    // A blank Environment value becomes "default".
    if (IsBlank(environment)) {
        environment = "default";
    }
    std::string pin = ReadValue("Pin");
    // The PIN comes from the service's values first and from the installation value second. A
    // blank value is wiped before being replaced.
    if (IsBlank(pin)) {
        WipeString(pin);
        pin = ReadInstallationValue(kInstallationDaDizPin).value_or(std::string());
    }
    const TStringWiper pinWiper(pin);
    // Alias and SignerPin come from the stored user and password, the same fields the dialog
    // captions "Alias" and "Pin". The three numeric settings are set to the same fixed values on
    // every call.
    SetConfigValue("Alias", credentials.User);
    SetConfigValue("Environment", environment);
    SetConfigValue("Pin", pin);
    SetConfigValue("SignerPin", credentials.Password);
    SetConfigInteger("SignedDigestEncoding", 3);
    SetConfigInteger("CertificateEncoding", 1);
    SetConfigInteger("Algorithm", 0);
    std::string text;
    text.reserve(4096); // no regrowth that would leave copies of the PINs behind
    TTextWriter writer(text);
    // Raw format with no indent writes the whole document, declaration included, into text as
    // UTF-8.
    document.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return text;
}

std::string TQOServiceDaDizUtils::MakeDigestInfo(const std::string& hash) {
    // SEQUENCE { SEQUENCE { OID 2.16.840.1.101.3.4.2.1, NULL }, OCTET STRING (32 bytes) }
    static constexpr unsigned char kSha256Prefix[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                                      0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
    // Only a 32-byte input passes; a 20-byte hash, for example, raises "A SHA-256 hash has 32
    // bytes, not 20". The result is the fixed prefix followed by the hash.
    if (hash.size() != 32) {
        throw QOException("A SHA-256 hash has 32 bytes, not " + std::to_string(hash.size()));
    }
    return std::string(reinterpret_cast<const char*>(kSha256Prefix), sizeof kSha256Prefix) + hash;
}

// This override replaces the base's box-then-throw with a plain throw. The failures that SignHash
// reports through it (no certificate, a mismatched signature) therefore reach the caller with no
// box and no already-reported mark.
void TQOServiceDaDizUtils::RaiseRemoteFailure(const std::string& text) {
    throw QOException(text);
}

// Unlike LoadCertificatesRemotely, nothing here is caught: component and parsing failures raise to
// the caller. Incomplete credentials answer false, with the store already cleared.
bool TQOServiceDaDizUtils::LoadCertificates(TQOMemoryCertificateStore& store) {
    store.Clear();
    if (CredentialsIncomplete(RequestCredentials())) {
        return false;
    }
    IQODaDizUtils& dadiz = GetDaDiz();
    std::string configuration = GetConfigText();
    const TStringWiper configurationWiper(configuration);
    // Configure runs before each GetCertificate or SignData, so the component always sees the
    // current alias and PINs.
    dadiz.Configure(configuration);
    const std::string bytes = dadiz.GetCertificate();
    const auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    TX509Certificate certificate;
    // The component's bytes, DER or PEM according to the ABI, must load as a certificate; anything
    // else raises.
    if (certificate.LoadFromBufferAuto(data, "") != clOk) {
        throw QOException("The DaDiz component answered no certificate that can be read");
    }
    store.Add(certificate, false);
    return true;
}

bool TQOServiceDaDizUtils::Sign(const std::string& hash, std::string& signature) {
    // With incomplete credentials this shows kSignatureCancelledCode and answers false, as
    // SignRemotely does. The hash length is checked only after this point.
    if (CredentialsIncomplete(RequestCredentials())) {
        ShowErrorByCode(Session(), kSignatureCancelledCode, "");
        return false;
    }
    // The DigestInfo is built before the component is fetched, so a wrong hash length raises
    // without loading the library.
    const std::string digestInfo = MakeDigestInfo(hash);
    IQODaDizUtils& dadiz = GetDaDiz();
    std::string configuration = GetConfigText();
    const TStringWiper configurationWiper(configuration);
    dadiz.Configure(configuration);
    std::string received = dadiz.SignData(digestInfo);
    // An empty answer raises instead of returning, so SignHash never receives an empty signature
    // with true.
    if (received.empty()) {
        throw QOException("The DaDiz component answered an empty signature");
    }
    signature = std::move(received);
    return true;
}

} // namespace qo
