/*
 * Checks the table of setting keys and TSettingOptions against it. A hand-written design table
 * fixes each key's section, name, type, default and clamps. Generic tests loop over every row of
 * SettingKeys() and reach each key's getter and setter as text, through the published property
 * table or a local table of named accessors. They check defaults, stored reads, session-parameter
 * overrides, clamps, enumeration fallbacks and writing only on change. The remaining tests cover
 * keys computed from other values or from SettingLinks hooks (monitor numbers, pressure, mouse
 * unlock, passwords, addresses, language), with settings in an ini file and a fake session
 * supplying parameters.
 */
#include "core/settings/setting_keys.h"

#include "common/stored_data_codec.h"
#include "common/text_utils.h"
#include "core/settings/setting_enum_names.h"
#include "core/settings/setting_links.h"
#include "core/settings/setting_options.h"
#include "platform/ini_file.h"
#include "support/settings_fixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <openssl/obj_mac.h>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace qo {
namespace {

using S = TSettingOptions;

// Every key's accessors, with values in their stored text form: the published properties through the
// settings object's property table, the other keys through this table of their named accessors.
struct KeyAccessors {
    // Returns the key's value in the same text form that DefaultText and SampleOf produce, so
    // every comparison is made between texts.
    std::function<std::string(const S&)> Get;
    std::function<void(S&, const std::string&)> Set; // empty for a read-only key
};

// Strings pass as they are, booleans become "1" or "0", integers become decimal, and enumerations
// become their member name, or their number in decimal when EnumToName gives no name.
template <typename T> std::string AsText(const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return value ? "1" : "0";
    } else if constexpr (std::is_same_v<T, int>) {
        return std::to_string(value);
    } else {
        const std::string_view name = EnumToName(value);
        return name.empty() ? std::to_string(static_cast<int>(value)) : std::string(name);
    }
}

// Builds a read-only accessor from a member-function pointer; the empty Set marks the key as
// read-only for the publishing test.
template <auto Getter> KeyAccessors Read() {
    return {[](const S& settings) { return AsText((settings.*Getter)()); }, {}};
}

// A boolean setter gets true only for the text "1", and any other text gives false; every other
// setter receives the text unchanged, so it must take a string.
template <auto Getter, auto Setter> KeyAccessors ReadWrite() {
    KeyAccessors accessors = Read<Getter>();
    accessors.Set = [](S& settings, const std::string& text) {
        if constexpr (std::is_same_v<decltype((settings.*Getter)()), bool>) {
            (settings.*Setter)(text == "1");
        } else {
            (settings.*Setter)(text);
        }
    };
    return accessors;
}

// Keys missing from the published property table, reached through their named getters and setters;
// the publishing test checks that this map and the property table never overlap and together cover
// every key.
const std::map<std::string_view, KeyAccessors>& UnpublishedAccessors() {
    static const std::map<std::string_view, KeyAccessors> accessors{
        {"HTTP_SOCKET_TIMEOUT", Read<&S::GetHTTP_SOCKET_TIMEOUT>()},
        {"PROXY_SERVER", Read<&S::GetPROXY_SERVER>()},
        {"PROXY_PORT", Read<&S::GetPROXY_PORT>()},
        {"PROXY_USERNAME", Read<&S::GetPROXY_USERNAME>()},
        {"PROXY_PASSWORD", Read<&S::GetPROXY_PASSWORD>()},
        {"PROXY_AUTHENTICATION", Read<&S::GetPROXY_AUTHENTICATION>()},
        {"URL_DEVICE_MANAGER", Read<&S::GetURL_DEVICE_MANAGER>()},
        {"URL_DEVICE_MANAGER_SELF", Read<&S::GetURL_DEVICE_MANAGER_SELF>()},
        {"URL_DEVICE_MANAGER_SELF_USERNAME", Read<&S::GetURL_DEVICE_MANAGER_SELF_USERNAME>()},
        {"URL_DEVICE_MANAGER_SELF_PASSWORD", Read<&S::GetURL_DEVICE_MANAGER_SELF_PASSWORD>()},
        {"URL_DEVICE_MANAGER_LOG", Read<&S::GetURL_DEVICE_MANAGER_LOG>()},
        {"GENERAL_LAST_READER", ReadWrite<&S::GetGENERAL_LAST_READER, &S::SetGENERAL_LAST_READER>()},
        {"EXPERT_CARD_READER", Read<&S::GetEXPERT_CARD_READER>()},
        {"EXPERT_CURSOR_MANAGER_PEN_DETECTION_NOT_FIXED", Read<&S::GetEXPERT_CURSOR_MANAGER_PEN_DETECTION_NOT_FIXED>()},
        {"EXPERT_DLL_PKCS11", Read<&S::GetEXPERT_DLL_PKCS11>()},
        {"EXPERT_HTTP_WININET_MODE", Read<&S::GetEXPERT_HTTP_WININET_MODE>()},
        {"EXPERT_TOPMOST_UNMANAGED", Read<&S::GetEXPERT_TOPMOST_UNMANAGED>()},
        {"EXPERT_REINIT_SIGNATURE_SESSION", Read<&S::GetEXPERT_REINIT_SIGNATURE_SESSION>()},
        {"EXPERT_TERMINAL_SERVER_BUFFER_SIZE_SEND", Read<&S::GetEXPERT_TERMINAL_SERVER_BUFFER_SIZE_SEND>()},
        {"EXPERT_WIN_CERT_STORAGE_ACTIVE", Read<&S::GetEXPERT_WIN_CERT_STORAGE_ACTIVE>()},
        {"EXPERT_SKIP_PKCS11_CARD_READER", Read<&S::GetEXPERT_SKIP_PKCS11_CARD_READER>()},
        {"ADVANCED_SIGNATURE_MOUSE_CONTROL_PRIMARY_MONITOR_UNLOCK",
         Read<&S::GetADVANCED_SIGNATURE_MOUSE_CONTROL_PRIMARY_MONITOR_UNLOCK>()},
        {"ADVANCED_SIGNATURE_TERMINAL_SERVER_MODE", Read<&S::GetADVANCED_SIGNATURE_TERMINAL_SERVER_MODE>()},
        {"ADVANCED_SIGNATURE_TERMINAL_SERVER_TIMEOUT", Read<&S::GetADVANCED_SIGNATURE_TERMINAL_SERVER_TIMEOUT>()},
        {"ADVANCED_SIGNATURE_TERMINAL_SERVER_CALL_SLEEP", Read<&S::GetADVANCED_SIGNATURE_TERMINAL_SERVER_CALL_SLEEP>()},
        {"ADVANCED_SIGNATURE_TERMINAL_SERVER_INTERACTIVE_CALL_SLEEP",
         Read<&S::GetADVANCED_SIGNATURE_TERMINAL_SERVER_INTERACTIVE_CALL_SLEEP>()},
        {"TIMESTAMP_URL_TSA", ReadWrite<&S::GetTIMESTAMP_URL_TSA, &S::SetTIMESTAMP_URL_TSA>()},
        {"TIMESTAMP_USERNAME_TSA", ReadWrite<&S::GetTIMESTAMP_USERNAME_TSA, &S::SetTIMESTAMP_USERNAME_TSA>()},
        {"TIMESTAMP_PASSWORD_TSA", ReadWrite<&S::GetTIMESTAMP_PASSWORD_TSA, &S::SetTIMESTAMP_PASSWORD_TSA>()},
        {"TIMESTAMP_NO_PARAMS", ReadWrite<&S::GetTIMESTAMP_NO_PARAMS, &S::SetTIMESTAMP_NO_PARAMS>()},
    };
    return accessors;
}

// A published property's value in its stored text form, and back.
std::string PropertyText(const TPropertyRow& property, const TPropertyValue& value) {
    // Text properties hold a string; every other kind holds an int64 that is narrowed to int
    // before formatting.
    if (property.kind == TPropertyKind::pkText) {
        return std::get<std::string>(value);
    }
    const int number = static_cast<int>(std::get<std::int64_t>(value));
    if (property.kind == TPropertyKind::pkEnumeration) {
        const std::string_view name = EnumToName(property.members, number);
        // A number with no member name is written in decimal, matching AsText.
        return name.empty() ? std::to_string(number) : std::string(name);
    }
    return std::to_string(number);
}

// The inverse of PropertyText: enumeration names go through NameToEnum, and integers and boolean
// texts go through std::stoi.
TPropertyValue PropertyValue(const TPropertyRow& property, const std::string& text) {
    switch (property.kind) {
    case TPropertyKind::pkText:
        return text;
    case TPropertyKind::pkEnumeration:
        return std::int64_t{NameToEnum(property.members, text)};
    default:
        return std::int64_t{std::stoi(text)};
    }
}

KeyAccessors AccessorsOf(const TSettingKey& row) {
    // A published property comes first; its row pointer is captured, and the row lives in the
    // class's static table.
    if (const TPropertyRow* property = S::ClassProperties().Find(row.Property)) {
        return {[property](const S& settings) { return PropertyText(*property, property->get(settings)); },
                [property](S& settings, const std::string& text) {
                    property->set(settings, PropertyValue(*property, text));
                }};
    }
    const auto it = UnpublishedAccessors().find(row.Property);
    // A key in neither table gets empty accessors, so calling them throws std::bad_function_call.
    return it == UnpublishedAccessors().end() ? KeyAccessors{} : it->second;
}

// Settings in an ini file, with a session for parameters and enough monitors that no monitor number is
// capped unless a test says so.
class SettingKeysTest : public testing::Test {
protected:
    // The monitor-count hook reads monitors_ on every call, so a test changes the number of
    // monitors simply by assigning it.
    SettingKeysTest() {
        SettingLinks().MonitorCount = [this] {
            return monitors_;
        };
    }
    // Setting SettingLinks back to its default state also removes the hooks that individual tests
    // install.
    ~SettingKeysTest() override { SettingLinks() = {}; }

    std::string Get(const TSettingKey& row) const { return AccessorsOf(row).Get(settings_); }
    void Set(const TSettingKey& row, const std::string& text) { AccessorsOf(row).Set(settings_, text); }

    // Reads the raw text in the ini file, bypassing the settings object; nullopt when the key was
    // never written.
    std::optional<std::string> Stored(const TSettingKey& row) const { return ini_.ReadString(row.Section, row.Key); }
    void Store(const TSettingKey& row, const std::string& value) { ini_.WriteString(row.Section, row.Key, value); }
    // Looks up the row by property name and dereferences it, so the property must exist.
    void Store(std::string_view property, const std::string& value) { Store(*FindSettingKey(property), value); }

    // Members are initialised in declaration order: the environment and its program folder first,
    // then the fake session, then the settings that use both, then the ini reader on the settings'
    // path.
    test::SettingsEnvironment environment_;
    test::FakeSettingSession session_;
    TSettingOptions settings_{&session_, skIniFile, environment_.ProgramFolder() + "qoca_setting.ini"};
    platform::IniFile ini_{settings_.IniPath()};
    // High enough that no monitor number in the table is capped by the monitor count.
    int monitors_ = 100;
};

// Computed keys are derived from other values or hooks rather than read straight from the store,
// so the generic loops skip them.
bool IsComputed(const TSettingKey& row) {
    return row.Rule == TReadRule::Computed;
}

// The default in the same text form as AsText, e.g. a boolean default of 1 becomes "1".
std::string DefaultText(const TSettingKey& row) {
    switch (row.Type) {
    case TSettingType::Boolean:
        return row.NumberDefault ? "1" : "0";
    case TSettingType::Integer:
        return std::to_string(row.NumberDefault);
    default:
        return std::string(row.TextDefault);
    }
}

// A valid value other than the default, as it is stored, and what the accessor then answers.
struct Sample {
    // The text written to the store.
    std::string stored;
    // What the getter returns for that text; it differs from the stored text for keys whose blanks
    // become %20 and for scrambled passwords.
    std::string read;
};

// Booleans flip their default. Integers use Max minus 1 when there is a maximum, e.g. 240000 gives
// 239999; otherwise the default plus 7, e.g. 50 gives 57. Enumerations store their last member
// upper-cased. Texts are the prefix, the key and " x", so the key Server gives "v-Server x".
Sample SampleOf(const TSettingKey& row, std::string_view prefix = "v-") {
    switch (row.Type) {
    case TSettingType::Boolean:
        return row.NumberDefault ? Sample{"0", "0"} : Sample{"1", "1"};
    case TSettingType::Integer: {
        const int value = row.Max ? *row.Max - 1 : row.NumberDefault + 7;
        return {std::to_string(value), std::to_string(value)};
    }
    case TSettingType::Enumeration:
        // Names are matched without regard to letter case.
        return {UpperCaseAscii(row.Members.back()), std::string(row.Members.back())};
    case TSettingType::Text:
        break;
    }
    const std::string plain = std::string(prefix) + std::string(row.Key) + " x";
    switch (row.Rule) {
    case TReadRule::BlanksAsPercent20:
        // The blank before x reads back as %20.
        return {plain, std::string(prefix) + std::string(row.Key) + "%20x"};
    case TReadRule::PasswordScrambled:
        // The stored text is the encoded form, and the getter decodes it back to the plain sample.
        return {EncodeStoredPassword(plain, 0), plain};
    default:
        return {plain, plain};
    }
}

// Upper-cases the section and puts an underscore before each capital but the first, e.g.
// "AdvancedSignature" gives "ADVANCED_SIGNATURE_" and "Http" gives "HTTP_".
std::string SectionPrefix(std::string_view section) {
    std::string prefix;
    for (const char c : section) {
        if (c >= 'A' && c <= 'Z' && !prefix.empty()) {
            prefix += '_';
        }
        prefix += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return prefix + "_";
}

// Every key as the settings' design gives it, written out here rather than taken from the code's table, so
// that a changed section, name, type, default or clamp fails. A default that the installation or the
// machine decides (service addresses, the locale's language) is left open.
struct DesignedKey {
    std::string_view Property;
    std::string_view Section;
    std::string_view Key;
    TSettingType Type;
    std::optional<std::string_view> Default; // Booleans "0" or "1", numbers in decimal, member names
    // nullopt means no clamp on that side; a clamp present in the code but missing here fails the
    // design test.
    std::optional<int> Min;
    std::optional<int> Max;
};

// Entries are found by property name, so their order need not match the code's table.
constexpr DesignedKey kDesignedKeys[] = {
    {"HTTP_SOCKET_TIMEOUT", "Http", "SocketTimeout", TSettingType::Integer, "0", std::nullopt, std::nullopt},
    {"PROXY_SERVER", "Proxy", "Server", TSettingType::Text, "", std::nullopt, std::nullopt},
    {"PROXY_PORT", "Proxy", "Port", TSettingType::Integer, "0", std::nullopt, std::nullopt},
    {"PROXY_USERNAME", "Proxy", "UserName", TSettingType::Text, "", std::nullopt, std::nullopt},
    {"PROXY_PASSWORD", "Proxy", "Password", TSettingType::Text, "", std::nullopt, std::nullopt},
    {"PROXY_AUTHENTICATION", "Proxy", "Authentication", TSettingType::Enumeration, "paNone", std::nullopt,
     std::nullopt},
    {"URL_DEVICE_MANAGER", "Url", "DeviceManager", TSettingType::Text, std::nullopt, std::nullopt, std::nullopt},
    {"URL_DEVICE_MANAGER_SELF", "Url", "DeviceManagerSelf", TSettingType::Text, std::nullopt, std::nullopt,
     std::nullopt},
    {"URL_DEVICE_MANAGER_SELF_USERNAME", "Url", "DeviceManagerSelfUsername", TSettingType::Text, "", std::nullopt,
     std::nullopt},
    {"URL_DEVICE_MANAGER_SELF_PASSWORD", "Url", "DeviceManagerSelfPassword", TSettingType::Text, "", std::nullopt,
     std::nullopt},
    {"URL_DEVICE_MANAGER_LOG", "Url", "DeviceManagerLog", TSettingType::Boolean, "1", std::nullopt, std::nullopt},
    {"GENERAL_LANGUAGE", "General", "Language", TSettingType::Enumeration, std::nullopt, std::nullopt, std::nullopt},
    {"GENERAL_LAST_READER", "General", "LastReader", TSettingType::Text, "", std::nullopt, std::nullopt},
    {"EXPERT_CARD_READER", "Expert", "CardReader", TSettingType::Enumeration, "crPCSC_WIN", std::nullopt, std::nullopt},
    {"EXPERT_CURSOR_MANAGER_PEN_DETECTION_NOT_FIXED", "Expert", "CursorManagerPenDetectionNotFixed",
     TSettingType::Boolean, "0", std::nullopt, std::nullopt},
    {"EXPERT_DLL_PKCS11", "Expert", "DllPKCS11", TSettingType::Text, "", std::nullopt, std::nullopt},
    {"EXPERT_DRAW_SIGNATURE_WITH_GDIPLUS", "Expert", "DrawSignatureWithGDIPlus", TSettingType::Boolean, "0",
     std::nullopt, std::nullopt},
    {"EXPERT_EXECUTION_ENVIRONMENT_SAFE", "Expert", "ExecutionEnvironmentSafe", TSettingType::Boolean, "0",
     std::nullopt, std::nullopt},
    {"EXPERT_HTTP_WININET_MODE", "Expert", "HttpWininetMode", TSettingType::Boolean, "0", std::nullopt, std::nullopt},
    {"EXPERT_TOPMOST_UNMANAGED", "Expert", "TopMostUnmanaged", TSettingType::Boolean, "0", std::nullopt, std::nullopt},
    {"EXPERT_REINIT_SIGNATURE_SESSION", "Expert", "ReinitSignatureSession", TSettingType::Boolean, "0", std::nullopt,
     std::nullopt},
    {"EXPERT_SECONDARY_MONITOR_PREVIEW_REFRESH_INTERVAL_MSEC", "Expert", "SecondaryMonitorPreviewRefreshIntervalMsec",
     TSettingType::Integer, "200", 100, std::nullopt},
    {"EXPERT_TABLETPC_OWNER_DRAW", "Expert", "TabletPCOwnerDraw", TSettingType::Boolean, "0", std::nullopt,
     std::nullopt},
    {"EXPERT_DRAW_SIGNATURE_MODE", "Expert", "DrawSignatureMode", TSettingType::Integer, "0", std::nullopt,
     std::nullopt},
    {"EXPERT_TABLETPC_PRESSURE_UNDEFINED", "Expert", "TabletPCPressureUndefined", TSettingType::Boolean, "0",
     std::nullopt, std::nullopt},
    {"EXPERT_TABLETPC_SIGNATURE_AREA_AUTOSIZE", "Expert", "TabletPCSignatureAreaAutoSize", TSettingType::Boolean, "1",
     std::nullopt, std::nullopt},
    {"EXPERT_TABLETPC_SIGNATURE_AREA_WIDTH", "Expert", "TabletPCSignatureAreaWidth", TSettingType::Integer, "0",
     std::nullopt, std::nullopt},
    {"EXPERT_TABLETPC_SIGNATURE_AREA_HEIGHT", "Expert", "TabletPCSignatureAreaHeight", TSettingType::Integer, "0",
     std::nullopt, std::nullopt},
    {"EXPERT_TABLETPC_SIGNATURE_EVENTS_ENABLED", "Expert", "TabletPCSignatureEventsEnabled", TSettingType::Boolean, "0",
     std::nullopt, std::nullopt},
    {"EXPERT_TERMINAL_SERVER_BUFFER_SIZE_SEND", "Expert", "TerminalServerBufferSizeSend", TSettingType::Integer,
     "60000", 20000, 240000},
    {"EXPERT_WACOM_MANAGE_OLDSTU_WITH_NEW_SDK", "Expert", "WacomManageOldSTUWithNewSDK", TSettingType::Boolean, "0",
     std::nullopt, std::nullopt},
    {"EXPERT_WIN_CERT_STORAGE_ACTIVE", "Expert", "WinCertStorageActive", TSettingType::Boolean, "0", std::nullopt,
     std::nullopt},
    {"EXPERT_WINTAB_FORCE", "Expert", "WintabForce", TSettingType::Boolean, "0", std::nullopt, std::nullopt},
    {"EXPERT_SKIP_PKCS11_CARD_READER", "Expert", "SkipPKCS11CardReader", TSettingType::Boolean, "0", std::nullopt,
     std::nullopt},
    {"ADVANCED_SIGNATURE_ADD_PHOTO", "AdvancedSignature", "SignatureAddPhoto", TSettingType::Boolean, "0", std::nullopt,
     std::nullopt},
    {"ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL_BUTTON_ALERT", "AdvancedSignature", "ExternalDeviceCancelButtonAlert",
     TSettingType::Boolean, "1", std::nullopt, std::nullopt},
    {"ADVANCED_SIGNATURE_EXTERNALDEVICE_DISPLAY_BUTTON_HEIGHT", "AdvancedSignature",
     "ExternalDeviceDisplayButtonHeight", TSettingType::Integer, "0", std::nullopt, std::nullopt},
    {"ADVANCED_SIGNATURE_EXTERNALDEVICE_DISPLAY_BUTTON_MARGIN_BOTTOM", "AdvancedSignature",
     "ExternalDeviceDisplayButtonMarginBottom", TSettingType::Integer, "0", std::nullopt, std::nullopt},
    {"ADVANCED_SIGNATURE_EXTERNALDEVICE_OK_BUTTON_LAYOUT_PARAMS", "AdvancedSignature",
     "ExternalDeviceOkButtonLayoutParams", TSettingType::Text, "", std::nullopt, std::nullopt},
    {"ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL_BUTTON_LAYOUT_PARAMS", "AdvancedSignature",
     "ExternalDeviceCancelButtonLayoutParams", TSettingType::Text, "", std::nullopt, std::nullopt},
    {"ADVANCED_SIGNATURE_EXTERNALDEVICE_CLEAR_BUTTON_LAYOUT_PARAMS", "AdvancedSignature",
     "ExternalDeviceClearButtonLayoutParams", TSettingType::Text, "", std::nullopt, std::nullopt},
    {"ADVANCED_SIGNATURE_EXTERNALDEVICE_VIEW_BUTTON_LAYOUT_PARAMS", "AdvancedSignature",
     "ExternalDeviceViewButtonLayoutParams", TSettingType::Text, "", std::nullopt, std::nullopt},
    {"ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL1_BUTTON_LAYOUT_PARAMS", "AdvancedSignature",
     "ExternalDeviceCancel1ButtonLayoutParams", TSettingType::Text, "", std::nullopt, std::nullopt},
    {"ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL2_BUTTON_LAYOUT_PARAMS", "AdvancedSignature",
     "ExternalDeviceCancel2ButtonLayoutParams", TSettingType::Text, "", std::nullopt, std::nullopt},
    {"ADVANCED_SIGNATURE_FROM_TABLETPC", "AdvancedSignature", "FromTabletPC", TSettingType::Boolean, "0", std::nullopt,
     std::nullopt},
    {"ADVANCED_SIGNATURE_INK_COLOR", "AdvancedSignature", "InkColor", TSettingType::Enumeration, "icBlue", std::nullopt,
     std::nullopt},
    {"ADVANCED_SIGNATURE_USE_INK_COLOR", "AdvancedSignature", "UseInkColor", TSettingType::Boolean, "0", std::nullopt,
     std::nullopt},
    {"ADVANCED_SIGNATURE_MOUSE_CONTROL", "AdvancedSignature", "MouseControl", TSettingType::Boolean, "0", std::nullopt,
     std::nullopt},
    {"ADVANCED_SIGNATURE_MOUSE_CONTROL_PRIMARY_MONITOR_UNLOCK", "AdvancedSignature", "MouseControlPrimaryMonitorUnlock",
     TSettingType::Boolean, "0", std::nullopt, std::nullopt},
    {"ADVANCED_SIGNATURE_SECONDARY_MONITOR_NUMBER", "AdvancedSignature", "SecondaryMonitorNumber",
     TSettingType::Integer, "2", std::nullopt, std::nullopt},
    {"ADVANCED_SIGNATURE_TABLET_MONITOR_NUMBER", "AdvancedSignature", "TabletMonitorNumber", TSettingType::Integer, "2",
     std::nullopt, std::nullopt},
    {"ADVANCED_SIGNATURE_SIGNATURE_POINTS_MIN", "AdvancedSignature", "SignaturePointsMin", TSettingType::Integer, "50",
     0, std::nullopt},
    {"ADVANCED_SIGNATURE_SIGNATURE_POINTS_PRESSURE_PERC_MAX", "AdvancedSignature", "SignaturePointsPressurePercMax",
     TSettingType::Integer, "80", 50, 100},
    {"ADVANCED_SIGNATURE_TABLETPC_MODEL", "AdvancedSignature", "TabletPCModel", TSettingType::Enumeration, "tpcGeneric",
     std::nullopt, std::nullopt},
    {"ADVANCED_SIGNATURE_TABLET_MODEL", "AdvancedSignature", "TabletModel", TSettingType::Enumeration, "tdWacomSTU520",
     std::nullopt, std::nullopt},
    {"ADVANCED_SIGNATURE_TABLET_CONNECTION_CHECK_INTERVAL_MSEC", "AdvancedSignature", "TabletConnectionCheckInterval",
     TSettingType::Integer, "3000", 0, std::nullopt},
    {"ADVANCED_SIGNATURE_TABLET_CUSTOMID", "AdvancedSignature", "TabletCustomId", TSettingType::Integer, "0", 0,
     std::nullopt},
    {"ADVANCED_SIGNATURE_TERMINAL_SERVER_MODE", "AdvancedSignature", "TerminalServerMode", TSettingType::Boolean, "0",
     std::nullopt, std::nullopt},
    {"ADVANCED_SIGNATURE_TERMINAL_SERVER_TIMEOUT", "AdvancedSignature", "TerminalServerTimeout", TSettingType::Integer,
     "20", std::nullopt, std::nullopt},
    {"ADVANCED_SIGNATURE_TERMINAL_SERVER_CALL_SLEEP", "AdvancedSignature", "TerminalServerCallSleep",
     TSettingType::Integer, "100", std::nullopt, std::nullopt},
    {"ADVANCED_SIGNATURE_TERMINAL_SERVER_INTERACTIVE_CALL_SLEEP", "AdvancedSignature",
     "TerminalServerInteractiveCallSleep", TSettingType::Integer, "1000", std::nullopt, std::nullopt},
    {"TIMESTAMP_URL_TSA", "Timestamp", "UrlTsa", TSettingType::Text, std::nullopt, std::nullopt, std::nullopt},
    {"TIMESTAMP_USERNAME_TSA", "Timestamp", "UsernameTsa", TSettingType::Text, "", std::nullopt, std::nullopt},
    {"TIMESTAMP_PASSWORD_TSA", "Timestamp", "PasswordTsa", TSettingType::Text, "", std::nullopt, std::nullopt},
    {"TIMESTAMP_NO_PARAMS", "Timestamp", "NoParams", TSettingType::Boolean, "0", std::nullopt, std::nullopt},

};

TEST_F(SettingKeysTest, EveryKeyHasTheDesignedSectionNameTypeDefaultAndClamps) {
    // Equal counts, together with every designed property being found, mean neither table has a
    // key the other lacks, as long as no property is listed twice here.
    EXPECT_EQ(SettingKeys().size(), std::size(kDesignedKeys));
    for (const DesignedKey& designed : kDesignedKeys) {
        SCOPED_TRACE(designed.Property);
        const TSettingKey* row = FindSettingKey(designed.Property);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->Section, designed.Section);
        EXPECT_EQ(row->Key, designed.Key);
        EXPECT_EQ(row->Type, designed.Type);
        if (designed.Default) {
            // Booleans and integers keep their default in NumberDefault and are compared in
            // decimal; other types compare TextDefault.
            const bool numeric = row->Type == TSettingType::Boolean || row->Type == TSettingType::Integer;
            EXPECT_EQ(numeric ? std::to_string(row->NumberDefault) : std::string(row->TextDefault), *designed.Default);
        }
        EXPECT_EQ(row->Min, designed.Min);
        EXPECT_EQ(row->Max, designed.Max);
    }
}

// Each property begins with its section's prefix, e.g. section Proxy gives PROXY_; lookup by
// property and by upper-cased section and key both return the same row; and no two rows share a
// section and key, ignoring case.
TEST_F(SettingKeysTest, EveryKeyIsNamedAfterItsSectionAndFoundByItsNames) {
    std::set<std::string> places;
    for (const TSettingKey& row : SettingKeys()) {
        EXPECT_TRUE(row.Property.starts_with(SectionPrefix(row.Section))) << row.Property;
        EXPECT_EQ(FindSettingKey(row.Property), &row);
        EXPECT_EQ(FindSettingKey(UpperCaseAscii(row.Section), UpperCaseAscii(row.Key)), &row) << row.Property;
        EXPECT_TRUE(places.insert(UpperCaseAscii(std::string(row.Section) + "/" + std::string(row.Key))).second)
            << row.Property << " shares its key";
    }
    EXPECT_EQ(FindSettingKey("NO_SUCH_KEY"), nullptr);
}

// A key is published exactly when its row says so, unpublished keys are exactly those in the local
// map, and a setter exists exactly when the key is not read-only. The final count shows the
// property table holds no rows beyond the keys.
TEST_F(SettingKeysTest, PublishedPropertiesAreExactlyThePublishedKeysAndEveryKeyHasItsAccessors) {
    std::size_t published = 0;
    for (const TSettingKey& row : SettingKeys()) {
        const bool isPublished = S::ClassProperties().Find(row.Property) != nullptr;
        EXPECT_EQ(isPublished, row.Access == TKeyAccess::Published) << row.Property;
        EXPECT_NE(isPublished, UnpublishedAccessors().contains(row.Property)) << row.Property;
        const KeyAccessors accessors = AccessorsOf(row);
        EXPECT_EQ(static_cast<bool>(accessors.Set), row.Access != TKeyAccess::ReadOnly) << row.Property;
        published += isPublished ? 1 : 0;
    }
    EXPECT_EQ(S::ClassProperties().Rows().size(), published);
}

TEST_F(SettingKeysTest, EveryKeyReadsItsDefaultFromAnEmptyStore) {
    for (const TSettingKey& row : SettingKeys()) {
        // Computed enumerations are skipped, since their default depends on hooks or the machine;
        // other computed keys are still checked.
        if (!(IsComputed(row) && row.Type == TSettingType::Enumeration)) {
            EXPECT_EQ(Get(row), DefaultText(row)) << row.Property;
        }
    }
}

// Each stored sample is read back in its read form; samples of earlier keys stay in the file,
// which is harmless since every key has its own place.
TEST_F(SettingKeysTest, EveryKeyReadsWhatTheStoreHolds) {
    for (const TSettingKey& row : SettingKeys()) {
        if (!IsComputed(row)) {
            const Sample sample = SampleOf(row);
            Store(row, sample.stored);
            EXPECT_EQ(Get(row), sample.read) << row.Property;
        }
    }
}

TEST_F(SettingKeysTest, EveryKeyIsOverriddenByItsSessionParameter) {
    for (const TSettingKey& row : SettingKeys()) {
        if (IsComputed(row)) {
            continue;
        }
        // The store holds a non-default sample, so a getter returning the parameter's value proves
        // the parameter won.
        Store(row, SampleOf(row).stored);
        // The parameter holds another text, or the default, which the store does not hold.
        const Sample param =
            row.Type == TSettingType::Text ? SampleOf(row, "p-") : Sample{DefaultText(row), DefaultText(row)};
        // Session parameters are named section, dot, key, e.g. "Proxy.Server".
        session_.SetParam(std::string(row.Section) + "." + std::string(row.Key), param.stored);
        EXPECT_EQ(Get(row), param.read) << row.Property;
    }
}

// A stored value 1000 beyond a clamp reads as the clamp, e.g. with range 50 to 100 a stored -950
// reads 50 and 1100 reads 100.
TEST_F(SettingKeysTest, ClampsApplyToStoredValuesOutsideTheirRange) {
    for (const TSettingKey& row : SettingKeys()) {
        if (row.Min) {
            Store(row, std::to_string(*row.Min - 1000));
            EXPECT_EQ(Get(row), std::to_string(*row.Min)) << row.Property;
        }
        if (row.Max) {
            Store(row, std::to_string(*row.Max + 1000));
            EXPECT_EQ(Get(row), std::to_string(*row.Max)) << row.Property;
        }
    }
}

// A name of no member reads "-1" under the NoMemberIsMinusOne rule and the default name otherwise;
// the first member reads the default only under the NoMemberIsDefault rule.
TEST_F(SettingKeysTest, EnumerationKeysReadANameOfNoMemberByTheirRule) {
    for (const TSettingKey& row : SettingKeys()) {
        if (row.Type != TSettingType::Enumeration || IsComputed(row)) {
            continue;
        }
        const std::string noMember = row.Rule == TReadRule::NoMemberIsMinusOne ? "-1" : std::string(row.TextDefault);
        Store(row, "NoSuchMember");
        EXPECT_EQ(Get(row), noMember) << row.Property;
        // The "unknown" member of the tablet models reads the default too.
        Store(row, std::string(row.Members.front()));
        EXPECT_EQ(Get(row), row.Rule == TReadRule::NoMemberIsDefault ? std::string(row.TextDefault)
                                                                     : std::string(row.Members.front()))
            << row.Property;
    }
}

TEST_F(SettingKeysTest, EveryWriteAccessorWritesOnlyAChangeInTheStoredForm) {
    // Counts every change notification from the settings object.
    int changes = 0;
    settings_.OnChange = [&](TSettingOptions&) {
        ++changes;
    };
    for (const TSettingKey& row : SettingKeys()) {
        if (row.Access == TKeyAccess::ReadOnly || IsComputed(row)) {
            continue;
        }
        // The default is what the accessor answers already: nothing is written.
        const int before = changes;
        // Writing the value the getter already returns must neither notify nor create the key in
        // the store.
        Set(row, DefaultText(row));
        EXPECT_EQ(changes, before) << row.Property;
        EXPECT_FALSE(Stored(row)) << row.Property;

        // "new-value" has no blank, so keys whose blanks become %20 read it back unchanged.
        const std::string value = row.Type == TSettingType::Text ? "new-value" : SampleOf(row).read;
        Set(row, value);
        // The second identical write is no change, so exactly one notification is expected.
        Set(row, value);
        EXPECT_EQ(changes, before + 1) << row.Property;
        if (row.Secret) {
            // Secret keys are stored with the tag "@00@" and decode back to the plain value; other
            // keys are stored as given.
            EXPECT_TRUE(Stored(row)->starts_with("@00@")) << row.Property;
            EXPECT_EQ(DecodeStoredPassword(*Stored(row), true), value);
        } else {
            EXPECT_EQ(Stored(row), value) << row.Property;
        }
        EXPECT_EQ(Get(row), value) << row.Property;
    }
}

TEST_F(SettingKeysTest, MonitorNumbersCountFromOneAndStopAtTheLastMonitor) {
    // Each case gives a stored monitor number or none, the monitor count, and what both monitor
    // keys must read.
    const struct {
        std::optional<int> stored;
        int monitors;
        int expected;
    } cases[] = {{0, 2, 2}, {-3, 2, 2}, {3, 2, 2}, {1, 2, 1}, {std::nullopt, 1, 1}, {3, 4, 3}};
    // Traced: 3 of 2 monitors is capped to 2; 1 stays 1; 3 of 4 stays 3; with no stored value and
    // one monitor the default 2 is capped to 1; 0 and -3 with two monitors read 2, which is both
    // the default and the last monitor.
    for (const auto& c : cases) {
        monitors_ = c.monitors;
        for (const char* property :
             {"ADVANCED_SIGNATURE_TABLET_MONITOR_NUMBER", "ADVANCED_SIGNATURE_SECONDARY_MONITOR_NUMBER"}) {
            if (c.stored) {
                Store(property, std::to_string(*c.stored));
            } else {
                // No stored value, so the default applies.
                ini_.DeleteKey(FindSettingKey(property)->Section, FindSettingKey(property)->Key);
            }
        }
        EXPECT_EQ(settings_.GetADVANCED_SIGNATURE_TABLET_MONITOR_NUMBER(), c.expected);
        EXPECT_EQ(settings_.GetADVANCED_SIGNATURE_SECONDARY_MONITOR_NUMBER(), c.expected);
    }
}

// Writing compares against the stored 5, not the capped 2 the getter returns, so writing 2 counts
// as a change and "2" reaches the file.
TEST_F(SettingKeysTest, AMonitorNumberIsComparedWithTheStoredValueBeforeTheCap) {
    monitors_ = 2;
    Store("ADVANCED_SIGNATURE_TABLET_MONITOR_NUMBER", "5");
    ASSERT_EQ(settings_.GetADVANCED_SIGNATURE_TABLET_MONITOR_NUMBER(), 2);
    settings_.SetADVANCED_SIGNATURE_TABLET_MONITOR_NUMBER(2);
    EXPECT_EQ(ini_.ReadString("AdvancedSignature", "TabletMonitorNumber"), "2");
}

// The setter stores -5 below the minimum of 0; only the read clamps it.
TEST_F(SettingKeysTest, AWrittenValueIsNeverClamped) {
    Store("ADVANCED_SIGNATURE_SIGNATURE_POINTS_MIN", "0");
    settings_.SetADVANCED_SIGNATURE_SIGNATURE_POINTS_MIN(-5);
    EXPECT_EQ(ini_.ReadString("AdvancedSignature", "SignaturePointsMin"), "-5");
    EXPECT_EQ(settings_.GetADVANCED_SIGNATURE_SIGNATURE_POINTS_MIN(), 0);
}

TEST_F(SettingKeysTest, TheGenericTabletPCHasNoPressureWhateverTheStoreSays) {
    // With the generic model, which is the default, and tablet-PC signing on, pressure reads as
    // undefined whatever the store holds.
    Store("ADVANCED_SIGNATURE_FROM_TABLETPC", "1");
    Store("EXPERT_TABLETPC_PRESSURE_UNDEFINED", "0");
    EXPECT_TRUE(settings_.GetEXPERT_TABLETPC_PRESSURE_UNDEFINED());
    // The read answers true, so writing false is a change; it still reads true.
    ini_.DeleteKey("Expert", "TabletPCPressureUndefined");
    // The key was deleted, yet the getter reads true, so false is a change and "0" is written.
    settings_.SetEXPERT_TABLETPC_PRESSURE_UNDEFINED(false);
    EXPECT_EQ(ini_.ReadString("Expert", "TabletPCPressureUndefined"), "0");
    EXPECT_TRUE(settings_.GetEXPERT_TABLETPC_PRESSURE_UNDEFINED());

    // A specific model lifts the rule, so the stored "0" is read.
    Store("ADVANCED_SIGNATURE_TABLETPC_MODEL", "tpcAsusB121");
    EXPECT_FALSE(settings_.GetEXPERT_TABLETPC_PRESSURE_UNDEFINED());
    Store("ADVANCED_SIGNATURE_TABLETPC_MODEL", "tpcGeneric");
    Store("ADVANCED_SIGNATURE_FROM_TABLETPC", "0");
    // With tablet-PC signing off, the generic model no longer forces the value.
    EXPECT_FALSE(settings_.GetEXPERT_TABLETPC_PRESSURE_UNDEFINED());
}

// The terminal-server mode follows the broker hook rather than the stored 1, and the mouse unlock
// holds only when there is no remote broker session and the tablet hook allows it; the
// EXPERT_WINTAB_FORCE key follows the unlock.
TEST_F(SettingKeysTest, TheMouseMayLeaveThePrimaryMonitorOnlyWhereTheTabletModelAllows) {
    bool remote = false;
    bool tabletAllows = false;
    // Both hooks read the local flags at each call, so the loop changes the answers without
    // touching the store.
    SettingLinks().RemoteSessionWithBroker = [&] {
        return remote;
    };
    SettingLinks().TabletModelUnlocksPrimaryMonitor = [&](const TSettingOptions& settings) {
        EXPECT_EQ(&settings, &settings_);
        return tabletAllows;
    };
    Store("ADVANCED_SIGNATURE_MOUSE_CONTROL_PRIMARY_MONITOR_UNLOCK", "1");
    Store("ADVANCED_SIGNATURE_TERMINAL_SERVER_MODE", "1");
    Store("EXPERT_WINTAB_FORCE", "0");

    const struct {
        bool remote;
        bool tabletAllows;
        bool unlock;
    } cases[] = {{false, false, false}, {false, true, true}, {true, true, false}, {true, false, false}};
    for (const auto& c : cases) {
        remote = c.remote;
        tabletAllows = c.tabletAllows;
        EXPECT_EQ(settings_.GetADVANCED_SIGNATURE_TERMINAL_SERVER_MODE(), c.remote);
        EXPECT_EQ(settings_.GetADVANCED_SIGNATURE_MOUSE_CONTROL_PRIMARY_MONITOR_UNLOCK(), c.unlock);
        // Wintab is forced while the mouse may leave the primary monitor.
        EXPECT_EQ(settings_.GetEXPERT_WINTAB_FORCE(), c.unlock);
    }

    // Without a session there is no tablet model to ask.
    tabletAllows = true;
    // Both hooks would now allow the unlock, so only the missing session can make it read false.
    remote = false;
    // A null session gives the settings no tablet model hook to consult.
    const TSettingOptions sessionless(nullptr, skIniFile, settings_.IniPath());
    EXPECT_FALSE(sessionless.GetADVANCED_SIGNATURE_MOUSE_CONTROL_PRIMARY_MONITOR_UNLOCK());
}

TEST_F(SettingKeysTest, PasswordsAreDecodedByTheirRule) {
    // Encoded once and stored for two keys that use the tagged encoding.
    const std::string encoded = EncodeStoredPassword("proxy secret", 0);
    Store("PROXY_PASSWORD", encoded);
    EXPECT_EQ(settings_.GetPROXY_PASSWORD(), "proxy secret");
    // An untagged proxy password is used as it is: no Base64 unwrapping, no unscrambling.
    Store("PROXY_PASSWORD", "abcd");
    // An untagged text is returned as stored.
    EXPECT_EQ(settings_.GetPROXY_PASSWORD(), "abcd");
    Store("URL_DEVICE_MANAGER_SELF_PASSWORD", encoded);
    EXPECT_EQ(settings_.GetURL_DEVICE_MANAGER_SELF_PASSWORD(), "proxy secret");
    // An untagged time-stamp password counts as scrambled.
    Store("TIMESTAMP_PASSWORD_TSA", ScrambleText("tsa secret"));
    // The untagged time-stamp password is unscrambled.
    EXPECT_EQ(settings_.GetTIMESTAMP_PASSWORD_TSA(), "tsa secret");
}

TEST_F(SettingKeysTest, AWrittenPasswordIsStoredEncodedInAFileForItsOwnerAndNeverLogged) {
    // Writing another key first makes the file exist, so chmod has a file to act on.
    ini_.WriteString("General", "LastReader", "r");
    // Starts from a mode readable by everyone, so the later check shows the password write
    // narrowed it.
    chmod(settings_.IniPath().c_str(), 0644);
    settings_.SetTIMESTAMP_PASSWORD_TSA("tsa secret");
    const std::optional<std::string> stored = ini_.ReadString("Timestamp", "PasswordTsa");
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, EncodeStoredPassword("tsa secret", 0));
    EXPECT_EQ(settings_.GetTIMESTAMP_PASSWORD_TSA(), "tsa secret");
    struct stat status {};
    ASSERT_EQ(stat(settings_.IniPath().c_str(), &status), 0);
    // Masking with 0777 keeps only the permission bits; 0600 is read and write for the owner
    // alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // The plain password must appear nowhere in the log.
    EXPECT_EQ(environment_.LogText().find("tsa secret"), std::string::npos);
}

TEST_F(SettingKeysTest, BlanksInAddressesBecomePercentTwenty) {
    Store("URL_DEVICE_MANAGER", "https://host/a path/ x");
    // Each blank becomes %20, including the one after a slash.
    EXPECT_EQ(settings_.GetURL_DEVICE_MANAGER(), "https://host/a%20path/%20x");
    EXPECT_TRUE(settings_.GetURL_DEVICE_MANAGER_SELF().starts_with("https://"));
    // The default self-service address is built from the default scheme and this path.
    EXPECT_TRUE(settings_.GetURL_DEVICE_MANAGER_SELF().ends_with("/RAWS/SelfServices/services/"));
    EXPECT_TRUE(settings_.GetTIMESTAMP_URL_TSA().starts_with("http://"));
}

// Outside a removable drive the language comes from the ReadLanguage hook, ignoring both the
// session parameter and the store; a write goes through WriteLanguage and counts a language switch
// on the session only when the language changes.
TEST_F(SettingKeysTest, LanguageOutsideARemovableDriveIsTheLanguageManagersChoice) {
    std::optional<TLanguageType> written;
    TLanguageType stored = ltFrench;
    SettingLinks().ReadLanguage = [&] {
        return stored;
    };
    SettingLinks().WriteLanguage = [&](TLanguageType language) {
        written = language;
    };
    session_.SetParam("General.Language", "ltGerman");
    Store("GENERAL_LANGUAGE", "ltSpanish");
    EXPECT_EQ(settings_.GetGENERAL_LANGUAGE(), ltFrench);

    settings_.SetGENERAL_LANGUAGE(ltFrench);
    // ltFrench is what the hook already reads, so nothing is written and no switch is counted.
    EXPECT_FALSE(written);
    EXPECT_EQ(session_.LanguageSwitches, 0);
    settings_.SetGENERAL_LANGUAGE(ltEnglish);
    EXPECT_EQ(written, ltEnglish);
    EXPECT_EQ(session_.LanguageSwitches, 1);
}

// On a removable drive the store holds the language: with no stored value the locale hook decides,
// stored names match without regard to case, a write goes into the ini file, and a session
// parameter overrides the store.
TEST_F(SettingKeysTest, LanguageOnARemovableDriveTravelsInTheStore) {
    environment_.SetProgramFolderRemovable(true);
    SettingLinks().LocaleLanguage = [] {
        return ltGerman;
    };
    SettingLinks().ReadLanguage = [] {
        return ltFrench;
    };
    SettingLinks().WriteLanguage = [](TLanguageType) {
        ADD_FAILURE() << "the language manager was written";
    };
    EXPECT_EQ(settings_.GetGENERAL_LANGUAGE(), ltGerman);
    Store("GENERAL_LANGUAGE", "LTENGLISH");
    EXPECT_EQ(settings_.GetGENERAL_LANGUAGE(), ltEnglish);
    // A name of no member counts as no value: the locale decides.
    Store("GENERAL_LANGUAGE", "ltKlingon");
    // The unknown name falls back to the locale, not to -1.
    EXPECT_EQ(settings_.GetGENERAL_LANGUAGE(), ltGerman);

    settings_.SetGENERAL_LANGUAGE(ltSpanish);
    EXPECT_EQ(ini_.ReadString("General", "Language"), "ltSpanish");
    // The write still counts one language switch on the session.
    EXPECT_EQ(session_.LanguageSwitches, 1);
    session_.SetParam("General.Language", "ltPortuguese");
    EXPECT_EQ(settings_.GetGENERAL_LANGUAGE(), ltPortuguese);
}

TEST_F(SettingKeysTest, LanguageWithoutALanguageManagerIsTheLocalesOrItalian) {
    // With no hooks installed, the language reads ltItalian.
    EXPECT_EQ(settings_.GetGENERAL_LANGUAGE(), ltItalian);
    SettingLinks().LocaleLanguage = [] {
        return ltGerman;
    };
    EXPECT_EQ(settings_.GetGENERAL_LANGUAGE(), ltGerman);
}

// Published values saved with SaveToString, compressed and not, load into settings with another
// store and session; the compression flag is reported back.
TEST_F(SettingKeysTest, PublishedPropertiesTravelWithTheStoredForms) {
    settings_.SetADVANCED_SIGNATURE_INK_COLOR(icRed);
    settings_.SetADVANCED_SIGNATURE_SIGNATURE_POINTS_MIN(12);
    settings_.SetADVANCED_SIGNATURE_EXTERNALDEVICE_OK_BUTTON_LAYOUT_PARAMS("10;20");
    settings_.SetEXPERT_TABLETPC_OWNER_DRAW(true);
    for (const bool compress : {false, true}) {
        const std::string form = settings_.SaveToString(compress);
        test::FakeSettingSession otherSession;
        TSettingOptions other(&otherSession, skSharedRegistry, "");
        // Starts opposite to the expected answer, so the check shows the load set it.
        bool wasCompressed = !compress;
        ASSERT_TRUE(other.LoadFromString(form, wasCompressed));
        EXPECT_EQ(wasCompressed, compress);
        EXPECT_EQ(other.GetADVANCED_SIGNATURE_INK_COLOR(), icRed);
        EXPECT_EQ(other.GetADVANCED_SIGNATURE_SIGNATURE_POINTS_MIN(), 12);
        EXPECT_EQ(other.GetADVANCED_SIGNATURE_EXTERNALDEVICE_OK_BUTTON_LAYOUT_PARAMS(), "10;20");
        EXPECT_TRUE(other.GetEXPERT_TABLETPC_OWNER_DRAW());
    }
}

TEST_F(SettingKeysTest, TheSignatureHashIsSha256) {
    // The hash algorithm setting reads 0, and the id derived from it is OpenSSL's NID_sha256.
    EXPECT_EQ(settings_.GetSIGNATURE_HASH_ALGORITHM(), 0);
    EXPECT_EQ(settings_.GetSignatureHashAlgorithmId(), NID_sha256);
}

} // namespace
} // namespace qo
