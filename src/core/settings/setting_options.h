#pragma once

#include "common/serializable_component.h"
#include "core/settings/card_reader_type.h"
#include "core/settings/language_type.h"
#include "core/settings/proxy_authentication.h"
#include "core/settings/setting_keys.h"
#include "core/settings/setting_store.h"
#include "core/settings/tablet_model_types.h"
#include "platform/registry_hive.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qo {

class ISettingSession;
class THttpsClientOptions;
class TQOServices;
class TQOLocalStorages;

// The typed reader and writer of the settings store of one session.
//
// A read takes the session parameter named section + "." + key first; without one, the store; and for a
// registry store outside the machine root whose answer equals the default, the machine-wide product key,
// so an administrator's value wins over a user value equal to the default. Nothing is cached: every
// access opens the store anew. A write goes to the store only (never to a parameter or the machine key),
// under the log lock, and fires OnChange.
//
// Reads are safe on any thread (the stay-on-top thread reads "Expert"/"TopMostUnmanaged"): the object's
// own state is fixed at creation, each access uses its own store reader, and the session parameters
// answer with a copy. Writes, OnChange and the companions belong to the GUI thread.
//
// The published properties (the keys with a "Set" accessor that setting_keys.cpp lists as published) are
// streamed by the serialisable base; loading one writes it through its setter.
class TSettingOptions : public TSerializableComponent {
public:
    // The session may be none; the store kind and the ini path are fixed for the object's life.
    TSettingOptions(ISettingSession* session, TStoreKind storeKind, std::string iniPath);
    static std::unique_ptr<TSettingOptions> CreateWithSession(ISettingSession* session, TStoreKind storeKind,
                                                              std::string iniPath);
    ~TSettingOptions() override;

    static const TPropertyTable& ClassProperties();
    const TPropertyTable& Properties() const override { return ClassProperties(); }

    TStoreKind StoreKind() const { return storeKind_; }
    const std::string& IniPath() const { return iniPath_; }
    ISettingSession* Session() const { return session_; }
    // The companions made with the settings; none when their module has not registered a maker.
    TQOServices* Services() const { return services_.get(); }
    TQOLocalStorages* LocalStorages() const { return localStorages_.get(); }

    // A fresh reader of the configured store.
    TRegIniStore CreateStoreFile() const { return storeFile_; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;

    // Raise QOException when the store refuses the write.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void WriteInteger(std::string_view section, std::string_view key, int value);

    // Makes the HTTPS client follow the settings for the address: an "http" address (or one without a scheme)
    // attaches the SSL error logger and fills the HTTP-proxy slot, any other the web tunnel; the slot is
    // cleared first and the other keeps its state. The time-outs all take "Http"/"SocketTimeout", 0 included.
    // The program has no plain SSL client, so the branch for one is not built.
    void ConfigureHTTPSClient(THttpsClientOptions& client, const std::string& address) const;
    // The SSL error logger: one log line, nothing else.
    static void SSLClientError(THttpsClientOptions& sender, int errorCode, bool fatal, bool remote);

    // Fired after every write, with this object.
    std::function<void(TSettingOptions&)> OnChange;
    void Changed();

    // Whether a write to the store can really happen (the file and its folder, for every store kind).
    bool IsStoreWritable() const;

    // The remembered answer of a message box, by the MD5 of its text; kNoMessageResponse when none.
    int GetMessageResponse(std::string_view messageKey) const;
    void SetMessageResponse(std::string_view messageKey, int answer);

    // Class-level registry helpers for values outside the store (start-up values, the machine-wide key).
    static std::string ReadRegistryString(platform::RegistryRoot root, std::string_view path, std::string_view section,
                                          std::string_view key, std::string_view defaultValue);
    static bool ReadRegistryBool(platform::RegistryRoot root, std::string_view path, std::string_view section,
                                 std::string_view key, bool defaultValue);
    static int ReadRegistryInteger(platform::RegistryRoot root, std::string_view path, std::string_view section,
                                   std::string_view key, int defaultValue);
    static void WriteRegistryString(platform::RegistryRoot root, std::string_view path, std::string_view section,
                                    std::string_view key, std::string_view value);
    static void WriteRegistryBool(platform::RegistryRoot root, std::string_view path, std::string_view section,
                                  std::string_view key, bool value);
    // The machine-wide product key (HKLM + the product key).
    static std::string ReadMachineProductString(std::string_view section, std::string_view key,
                                                std::string_view defaultValue);
    static bool ReadMachineProductBool(std::string_view section, std::string_view key, bool defaultValue);
    static int ReadMachineProductInteger(std::string_view section, std::string_view key, int defaultValue);
    // The program's own subkey of the machine-wide product key.
    static std::string ReadMachineString(std::string_view key, std::string_view defaultValue);
    // The program's own subkey of the product key under SettingsRoot.
    static std::string ReadRootString(std::string_view key, std::string_view defaultValue);
    static bool ReadRootBool(std::string_view key, bool defaultValue);

    // The typed accessors of the configuration keys (see setting_keys.cpp for their rows and rules).

    // Http
    int GetHTTP_SOCKET_TIMEOUT() const;
    // Proxy
    std::string GetPROXY_SERVER() const;
    int GetPROXY_PORT() const;
    std::string GetPROXY_USERNAME() const;
    std::string GetPROXY_PASSWORD() const;
    TProxyAuthentication GetPROXY_AUTHENTICATION() const;
    // Url
    std::string GetURL_DEVICE_MANAGER() const;
    std::string GetURL_DEVICE_MANAGER_SELF() const;
    std::string GetURL_DEVICE_MANAGER_SELF_USERNAME() const;
    std::string GetURL_DEVICE_MANAGER_SELF_PASSWORD() const;
    bool GetURL_DEVICE_MANAGER_LOG() const;
    // General
    TLanguageType GetGENERAL_LANGUAGE() const;
    void SetGENERAL_LANGUAGE(TLanguageType value);
    std::string GetGENERAL_LAST_READER() const;
    void SetGENERAL_LAST_READER(const std::string& value);
    // Expert
    TCardReaderType GetEXPERT_CARD_READER() const;
    bool GetEXPERT_CURSOR_MANAGER_PEN_DETECTION_NOT_FIXED() const;
    std::string GetEXPERT_DLL_PKCS11() const;
    bool GetEXPERT_DRAW_SIGNATURE_WITH_GDIPLUS() const;
    void SetEXPERT_DRAW_SIGNATURE_WITH_GDIPLUS(bool value);
    bool GetEXPERT_EXECUTION_ENVIRONMENT_SAFE() const;
    void SetEXPERT_EXECUTION_ENVIRONMENT_SAFE(bool value);
    bool GetEXPERT_HTTP_WININET_MODE() const;
    bool GetEXPERT_TOPMOST_UNMANAGED() const;
    bool GetEXPERT_REINIT_SIGNATURE_SESSION() const;
    int GetEXPERT_SECONDARY_MONITOR_PREVIEW_REFRESH_INTERVAL_MSEC() const;
    void SetEXPERT_SECONDARY_MONITOR_PREVIEW_REFRESH_INTERVAL_MSEC(int value);
    bool GetEXPERT_TABLETPC_OWNER_DRAW() const;
    void SetEXPERT_TABLETPC_OWNER_DRAW(bool value);
    int GetEXPERT_DRAW_SIGNATURE_MODE() const;
    void SetEXPERT_DRAW_SIGNATURE_MODE(int value);
    bool GetEXPERT_TABLETPC_PRESSURE_UNDEFINED() const;
    void SetEXPERT_TABLETPC_PRESSURE_UNDEFINED(bool value);
    bool GetEXPERT_TABLETPC_SIGNATURE_AREA_AUTOSIZE() const;
    void SetEXPERT_TABLETPC_SIGNATURE_AREA_AUTOSIZE(bool value);
    int GetEXPERT_TABLETPC_SIGNATURE_AREA_WIDTH() const;
    void SetEXPERT_TABLETPC_SIGNATURE_AREA_WIDTH(int value);
    int GetEXPERT_TABLETPC_SIGNATURE_AREA_HEIGHT() const;
    void SetEXPERT_TABLETPC_SIGNATURE_AREA_HEIGHT(int value);
    bool GetEXPERT_TABLETPC_SIGNATURE_EVENTS_ENABLED() const;
    void SetEXPERT_TABLETPC_SIGNATURE_EVENTS_ENABLED(bool value);
    int GetEXPERT_TERMINAL_SERVER_BUFFER_SIZE_SEND() const;
    bool GetEXPERT_WACOM_MANAGE_OLDSTU_WITH_NEW_SDK() const;
    void SetEXPERT_WACOM_MANAGE_OLDSTU_WITH_NEW_SDK(bool value);
    bool GetEXPERT_WIN_CERT_STORAGE_ACTIVE() const;
    bool GetEXPERT_WINTAB_FORCE() const;
    void SetEXPERT_WINTAB_FORCE(bool value);
    bool GetEXPERT_SKIP_PKCS11_CARD_READER() const;
    // AdvancedSignature
    bool GetADVANCED_SIGNATURE_ADD_PHOTO() const;
    void SetADVANCED_SIGNATURE_ADD_PHOTO(bool value);
    bool GetADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL_BUTTON_ALERT() const;
    void SetADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL_BUTTON_ALERT(bool value);
    int GetADVANCED_SIGNATURE_EXTERNALDEVICE_DISPLAY_BUTTON_HEIGHT() const;
    void SetADVANCED_SIGNATURE_EXTERNALDEVICE_DISPLAY_BUTTON_HEIGHT(int value);
    int GetADVANCED_SIGNATURE_EXTERNALDEVICE_DISPLAY_BUTTON_MARGIN_BOTTOM() const;
    void SetADVANCED_SIGNATURE_EXTERNALDEVICE_DISPLAY_BUTTON_MARGIN_BOTTOM(int value);
    std::string GetADVANCED_SIGNATURE_EXTERNALDEVICE_OK_BUTTON_LAYOUT_PARAMS() const;
    void SetADVANCED_SIGNATURE_EXTERNALDEVICE_OK_BUTTON_LAYOUT_PARAMS(const std::string& value);
    std::string GetADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL_BUTTON_LAYOUT_PARAMS() const;
    void SetADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL_BUTTON_LAYOUT_PARAMS(const std::string& value);
    std::string GetADVANCED_SIGNATURE_EXTERNALDEVICE_CLEAR_BUTTON_LAYOUT_PARAMS() const;
    void SetADVANCED_SIGNATURE_EXTERNALDEVICE_CLEAR_BUTTON_LAYOUT_PARAMS(const std::string& value);
    std::string GetADVANCED_SIGNATURE_EXTERNALDEVICE_VIEW_BUTTON_LAYOUT_PARAMS() const;
    void SetADVANCED_SIGNATURE_EXTERNALDEVICE_VIEW_BUTTON_LAYOUT_PARAMS(const std::string& value);
    std::string GetADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL1_BUTTON_LAYOUT_PARAMS() const;
    void SetADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL1_BUTTON_LAYOUT_PARAMS(const std::string& value);
    std::string GetADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL2_BUTTON_LAYOUT_PARAMS() const;
    void SetADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL2_BUTTON_LAYOUT_PARAMS(const std::string& value);
    bool GetADVANCED_SIGNATURE_FROM_TABLETPC() const;
    void SetADVANCED_SIGNATURE_FROM_TABLETPC(bool value);
    TInkColor GetADVANCED_SIGNATURE_INK_COLOR() const;
    void SetADVANCED_SIGNATURE_INK_COLOR(TInkColor value);
    bool GetADVANCED_SIGNATURE_USE_INK_COLOR() const;
    void SetADVANCED_SIGNATURE_USE_INK_COLOR(bool value);
    bool GetADVANCED_SIGNATURE_MOUSE_CONTROL() const;
    void SetADVANCED_SIGNATURE_MOUSE_CONTROL(bool value);
    bool GetADVANCED_SIGNATURE_MOUSE_CONTROL_PRIMARY_MONITOR_UNLOCK() const;
    int GetADVANCED_SIGNATURE_SECONDARY_MONITOR_NUMBER() const;
    void SetADVANCED_SIGNATURE_SECONDARY_MONITOR_NUMBER(int value);
    int GetADVANCED_SIGNATURE_TABLET_MONITOR_NUMBER() const;
    void SetADVANCED_SIGNATURE_TABLET_MONITOR_NUMBER(int value);
    int GetADVANCED_SIGNATURE_SIGNATURE_POINTS_MIN() const;
    void SetADVANCED_SIGNATURE_SIGNATURE_POINTS_MIN(int value);
    int GetADVANCED_SIGNATURE_SIGNATURE_POINTS_PRESSURE_PERC_MAX() const;
    void SetADVANCED_SIGNATURE_SIGNATURE_POINTS_PRESSURE_PERC_MAX(int value);
    TTabletPCModel GetADVANCED_SIGNATURE_TABLETPC_MODEL() const;
    void SetADVANCED_SIGNATURE_TABLETPC_MODEL(TTabletPCModel value);
    TTabletDeviceModel GetADVANCED_SIGNATURE_TABLET_MODEL() const;
    void SetADVANCED_SIGNATURE_TABLET_MODEL(TTabletDeviceModel value);
    int GetADVANCED_SIGNATURE_TABLET_CONNECTION_CHECK_INTERVAL_MSEC() const;
    void SetADVANCED_SIGNATURE_TABLET_CONNECTION_CHECK_INTERVAL_MSEC(int value);
    int GetADVANCED_SIGNATURE_TABLET_CUSTOMID() const;
    void SetADVANCED_SIGNATURE_TABLET_CUSTOMID(int value);
    bool GetADVANCED_SIGNATURE_TERMINAL_SERVER_MODE() const;
    int GetADVANCED_SIGNATURE_TERMINAL_SERVER_TIMEOUT() const;
    int GetADVANCED_SIGNATURE_TERMINAL_SERVER_CALL_SLEEP() const;
    int GetADVANCED_SIGNATURE_TERMINAL_SERVER_INTERACTIVE_CALL_SLEEP() const;
    // Timestamp
    std::string GetTIMESTAMP_URL_TSA() const;
    void SetTIMESTAMP_URL_TSA(const std::string& value);
    std::string GetTIMESTAMP_USERNAME_TSA() const;
    void SetTIMESTAMP_USERNAME_TSA(const std::string& value);
    std::string GetTIMESTAMP_PASSWORD_TSA() const;
    void SetTIMESTAMP_PASSWORD_TSA(const std::string& value);
    bool GetTIMESTAMP_NO_PARAMS() const;
    void SetTIMESTAMP_NO_PARAMS(bool value);

    // The signature hash kind is fixed: 0, SHA-256.
    int GetSIGNATURE_HASH_ALGORITHM() const { return 0; }
    // The OpenSSL digest identifier (NID) of the signature hash kind.
    int GetSignatureHashAlgorithmId() const;

private:
    void SelectStore(TStoreKind kind);

    ISettingSession* session_;
    TStoreKind storeKind_;
    std::string iniPath_;
    TRegIniStore storeFile_;
    std::shared_ptr<TQOServices> services_;
    std::shared_ptr<TQOLocalStorages> localStorages_;
};

// Whether the settings of a new session use the per-program registry store: false when the given
// settings use an ini file, otherwise the value "NoShareSetting" of the program's own subkey under
// SettingsRoot.
bool IsNoShareSetting(const TSettingOptions* settings);

// The OpenSSL digest identifier (NID) of a signature hash kind; only kind 0 (SHA-256) exists.
int HashKindToAlgorithmId(int hashKind);

} // namespace qo
