/*
 * Holds every stored setting as one row of a constexpr key table (property, section, key, type,
 * defaults, optional bounds, read rule, member names, access and secret mark) and implements the
 * typed accessors of TSettingOptions over it. Each getter finds its row while compiling, by
 * property name and type, then reads the stored value through the row's rule: text decoding,
 * clamping, monitor capping or name lookup. Each setter compares the new value with what the
 * getter answers and writes only on a difference. Language, pressure, Wintab, primary-monitor
 * unlock and terminal-server mode also consult run-time links from SettingLinks, and the published
 * rows are listed again for streaming.
 */
#include "core/settings/setting_keys.h"

#include "core/settings/setting_enum_names.h"
#include "core/settings/setting_links.h"
#include "core/settings/setting_options.h"
#include "core/settings/setting_session.h"
#include "core/settings/setting_store.h"
#include "common/qo_exception.h"
#include "common/session_environment.h"
#include "common/stored_data_codec.h"
#include "common/text_utils.h"

#include <algorithm>
#include <array>

namespace qo {

namespace {

using enum TReadRule;

// Row makers, so that each key of the table reads as one line.
constexpr TSettingKey Text(std::string_view property, std::string_view section, std::string_view key,
                           std::string_view defaultValue = {}, TReadRule rule = None) {
    // A text row carries only a text default: no number default, no bounds and no members. Every
    // maker builds a ReadOnly row that is not secret, until a wrapper below changes it.
    return {property, section, key, TSettingType::Text, defaultValue, 0, {}, {}, rule, {}, TKeyAccess::ReadOnly, false};
}

constexpr TSettingKey Flag(std::string_view property, std::string_view section, std::string_view key, bool defaultValue,
                           TReadRule rule = None) {
    // A flag keeps its default as NumberDefault 1 or 0, and ReadFlag turns it back into a bool
    // with != 0.
    return {property, section, key, TSettingType::Boolean, {},   defaultValue ? 1 : 0, {},
            {},       rule,    {},  TKeyAccess::ReadOnly,  false};
}

constexpr TSettingKey Number(std::string_view property, std::string_view section, std::string_view key,
                             int defaultValue, std::optional<int> min = {}, std::optional<int> max = {},
                             TReadRule rule = None) {
    // An empty min or max means no bound on that side, because ReadNumber clamps only against
    // bounds that are present.
    return {property, section, key, TSettingType::Integer, {},   defaultValue, min,
            max,      rule,    {},  TKeyAccess::ReadOnly,  false};
}

constexpr TSettingKey Member(std::string_view property, std::string_view section, std::string_view key,
                             std::span<const std::string_view> members, std::string_view defaultValue, TReadRule rule) {
    // An enumeration row keeps its default as a member name in TextDefault, and members views the
    // enum's static name table, whose order gives the ordinals that ReadMember returns.
    return {property, section, key,     TSettingType::Enumeration, defaultValue, 0, {},
            {},       rule,    members, TKeyAccess::ReadOnly,      false};
}

// Published, Writable and Secret each take a row by value and return a changed copy, so they nest,
// as in Secret(Writable(Text(...))).
constexpr TSettingKey Published(TSettingKey row) {
    row.Access = TKeyAccess::Published;
    return row;
}

constexpr TSettingKey Writable(TSettingKey row) {
    row.Access = TKeyAccess::Writable;
    return row;
}

constexpr TSettingKey Secret(TSettingKey row) {
    row.Secret = true;
    return row;
}

// The section names used by the rows; a row's Section and Key together locate its stored value,
// and FindSettingKey(section, key) matches on both.
constexpr std::string_view kHttp = "Http";
constexpr std::string_view kProxy = "Proxy";
constexpr std::string_view kUrl = "Url";
constexpr std::string_view kGeneral = "General";
constexpr std::string_view kExpert = "Expert";
constexpr std::string_view kAdvanced = "AdvancedSignature";
constexpr std::string_view kTimestamp = "Timestamp";

// Lookups scan this array in order and stop at the first match, so if a property or a section-key
// pair appeared twice, only the first row would be used. The bounds sit only here: the preview
// interval is at least 100, the send buffer lies between 20000 and 240000, the points minimum,
// connection interval and custom id are at least 0, and the pressure percentage lies between 50
// and 100; every other number is unbounded. The published rows are listed again, in this order, by
// ClassProperties.
constexpr std::array kKeys{
    Number("HTTP_SOCKET_TIMEOUT", kHttp, "SocketTimeout", 0),

    Text("PROXY_SERVER", kProxy, "Server"),
    Number("PROXY_PORT", kProxy, "Port", 0),
    Text("PROXY_USERNAME", kProxy, "UserName"),
    Secret(Text("PROXY_PASSWORD", kProxy, "Password", "", PasswordIfTagged)),
    Member("PROXY_AUTHENTICATION", kProxy, "Authentication", EnumNameTable<TProxyAuthentication>::Names, "paNone",
           NoMemberIsMinusOne),

    Text("URL_DEVICE_MANAGER", kUrl, "DeviceManager", "https://" QOCA_SERVICE_HOST "/RAWS/RAOEnrollServices/",
         BlanksAsPercent20),
    Text("URL_DEVICE_MANAGER_SELF", kUrl, "DeviceManagerSelf",
         "https://" QOCA_SERVICE_HOST "/RAWS/SelfServices/services/", BlanksAsPercent20),
    Text("URL_DEVICE_MANAGER_SELF_USERNAME", kUrl, "DeviceManagerSelfUsername"),
    Secret(Text("URL_DEVICE_MANAGER_SELF_PASSWORD", kUrl, "DeviceManagerSelfPassword", "", PasswordIfTagged)),
    Flag("URL_DEVICE_MANAGER_LOG", kUrl, "DeviceManagerLog", true),

    // The default is the locale's language, known only at run time.
    Published(Member("GENERAL_LANGUAGE", kGeneral, "Language", kLanguageTypeNames, "", Computed)),
    Writable(Text("GENERAL_LAST_READER", kGeneral, "LastReader")),

    Member("EXPERT_CARD_READER", kExpert, "CardReader", EnumNameTable<TCardReaderType>::Names, "crPCSC_WIN",
           NoMemberIsMinusOne),
    Flag("EXPERT_CURSOR_MANAGER_PEN_DETECTION_NOT_FIXED", kExpert, "CursorManagerPenDetectionNotFixed", false),
    Text("EXPERT_DLL_PKCS11", kExpert, "DllPKCS11"),
    Published(Flag("EXPERT_DRAW_SIGNATURE_WITH_GDIPLUS", kExpert, "DrawSignatureWithGDIPlus", false)),
    Published(Flag("EXPERT_EXECUTION_ENVIRONMENT_SAFE", kExpert, "ExecutionEnvironmentSafe", false)),
    Flag("EXPERT_HTTP_WININET_MODE", kExpert, "HttpWininetMode", false),
    Flag("EXPERT_TOPMOST_UNMANAGED", kExpert, "TopMostUnmanaged", false),
    Flag("EXPERT_REINIT_SIGNATURE_SESSION", kExpert, "ReinitSignatureSession", false),
    Published(Number("EXPERT_SECONDARY_MONITOR_PREVIEW_REFRESH_INTERVAL_MSEC", kExpert,
                     "SecondaryMonitorPreviewRefreshIntervalMsec", 200, 100)),
    Published(Flag("EXPERT_TABLETPC_OWNER_DRAW", kExpert, "TabletPCOwnerDraw", false)),
    Published(Number("EXPERT_DRAW_SIGNATURE_MODE", kExpert, "DrawSignatureMode", 0)),
    // Forced true for the generic tablet PC.
    Published(Flag("EXPERT_TABLETPC_PRESSURE_UNDEFINED", kExpert, "TabletPCPressureUndefined", false, Computed)),
    Published(Flag("EXPERT_TABLETPC_SIGNATURE_AREA_AUTOSIZE", kExpert, "TabletPCSignatureAreaAutoSize", true)),
    Published(Number("EXPERT_TABLETPC_SIGNATURE_AREA_WIDTH", kExpert, "TabletPCSignatureAreaWidth", 0)),
    Published(Number("EXPERT_TABLETPC_SIGNATURE_AREA_HEIGHT", kExpert, "TabletPCSignatureAreaHeight", 0)),
    Published(Flag("EXPERT_TABLETPC_SIGNATURE_EVENTS_ENABLED", kExpert, "TabletPCSignatureEventsEnabled", false)),
    Number("EXPERT_TERMINAL_SERVER_BUFFER_SIZE_SEND", kExpert, "TerminalServerBufferSizeSend", 60000, 20000, 240000),
    Published(Flag("EXPERT_WACOM_MANAGE_OLDSTU_WITH_NEW_SDK", kExpert, "WacomManageOldSTUWithNewSDK", false)),
    Flag("EXPERT_WIN_CERT_STORAGE_ACTIVE", kExpert, "WinCertStorageActive", false),
    // Forced true while the mouse may leave the primary monitor.
    Published(Flag("EXPERT_WINTAB_FORCE", kExpert, "WintabForce", false, Computed)),
    Flag("EXPERT_SKIP_PKCS11_CARD_READER", kExpert, "SkipPKCS11CardReader", false),

    Published(Flag("ADVANCED_SIGNATURE_ADD_PHOTO", kAdvanced, "SignatureAddPhoto", false)),
    Published(Flag("ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL_BUTTON_ALERT", kAdvanced,
                   "ExternalDeviceCancelButtonAlert", true)),
    Published(Number("ADVANCED_SIGNATURE_EXTERNALDEVICE_DISPLAY_BUTTON_HEIGHT", kAdvanced,
                     "ExternalDeviceDisplayButtonHeight", 0)),
    Published(Number("ADVANCED_SIGNATURE_EXTERNALDEVICE_DISPLAY_BUTTON_MARGIN_BOTTOM", kAdvanced,
                     "ExternalDeviceDisplayButtonMarginBottom", 0)),
    Published(Text("ADVANCED_SIGNATURE_EXTERNALDEVICE_OK_BUTTON_LAYOUT_PARAMS", kAdvanced,
                   "ExternalDeviceOkButtonLayoutParams")),
    Published(Text("ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL_BUTTON_LAYOUT_PARAMS", kAdvanced,
                   "ExternalDeviceCancelButtonLayoutParams")),
    Published(Text("ADVANCED_SIGNATURE_EXTERNALDEVICE_CLEAR_BUTTON_LAYOUT_PARAMS", kAdvanced,
                   "ExternalDeviceClearButtonLayoutParams")),
    Published(Text("ADVANCED_SIGNATURE_EXTERNALDEVICE_VIEW_BUTTON_LAYOUT_PARAMS", kAdvanced,
                   "ExternalDeviceViewButtonLayoutParams")),
    Published(Text("ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL1_BUTTON_LAYOUT_PARAMS", kAdvanced,
                   "ExternalDeviceCancel1ButtonLayoutParams")),
    Published(Text("ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL2_BUTTON_LAYOUT_PARAMS", kAdvanced,
                   "ExternalDeviceCancel2ButtonLayoutParams")),
    Published(Flag("ADVANCED_SIGNATURE_FROM_TABLETPC", kAdvanced, "FromTabletPC", false)),
    Published(Member("ADVANCED_SIGNATURE_INK_COLOR", kAdvanced, "InkColor", EnumNameTable<TInkColor>::Names, "icBlue",
                     NoMemberIsMinusOne)),
    Published(Flag("ADVANCED_SIGNATURE_USE_INK_COLOR", kAdvanced, "UseInkColor", false)),
    Published(Flag("ADVANCED_SIGNATURE_MOUSE_CONTROL", kAdvanced, "MouseControl", false)),
    // Read only when the session's tablet model lets the mouse go, outside the terminal-server mode.
    Flag("ADVANCED_SIGNATURE_MOUSE_CONTROL_PRIMARY_MONITOR_UNLOCK", kAdvanced, "MouseControlPrimaryMonitorUnlock",
         false, Computed),
    Published(Number("ADVANCED_SIGNATURE_SECONDARY_MONITOR_NUMBER", kAdvanced, "SecondaryMonitorNumber", 2, {}, {},
                     MonitorNumber)),
    Published(
        Number("ADVANCED_SIGNATURE_TABLET_MONITOR_NUMBER", kAdvanced, "TabletMonitorNumber", 2, {}, {}, MonitorNumber)),
    Published(Number("ADVANCED_SIGNATURE_SIGNATURE_POINTS_MIN", kAdvanced, "SignaturePointsMin", 50, 0)),
    Published(Number("ADVANCED_SIGNATURE_SIGNATURE_POINTS_PRESSURE_PERC_MAX", kAdvanced,
                     "SignaturePointsPressurePercMax", 80, 50, 100)),
    Published(Member("ADVANCED_SIGNATURE_TABLETPC_MODEL", kAdvanced, "TabletPCModel",
                     EnumNameTable<TTabletPCModel>::Names, "tpcGeneric", NoMemberIsDefault)),
    Published(Member("ADVANCED_SIGNATURE_TABLET_MODEL", kAdvanced, "TabletModel",
                     EnumNameTable<TTabletDeviceModel>::Names, "tdWacomSTU520", NoMemberIsDefault)),
    Published(Number("ADVANCED_SIGNATURE_TABLET_CONNECTION_CHECK_INTERVAL_MSEC", kAdvanced,
                     "TabletConnectionCheckInterval", 3000, 0)),
    Published(Number("ADVANCED_SIGNATURE_TABLET_CUSTOMID", kAdvanced, "TabletCustomId", 0, 0)),
    // Read only in a remote-desktop session whose broker answers.
    Flag("ADVANCED_SIGNATURE_TERMINAL_SERVER_MODE", kAdvanced, "TerminalServerMode", false, Computed),
    Number("ADVANCED_SIGNATURE_TERMINAL_SERVER_TIMEOUT", kAdvanced, "TerminalServerTimeout", 20),
    Number("ADVANCED_SIGNATURE_TERMINAL_SERVER_CALL_SLEEP", kAdvanced, "TerminalServerCallSleep", 100),
    Number("ADVANCED_SIGNATURE_TERMINAL_SERVER_INTERACTIVE_CALL_SLEEP", kAdvanced, "TerminalServerInteractiveCallSleep",
           1000),

    Writable(Text("TIMESTAMP_URL_TSA", kTimestamp, "UrlTsa", "http://" QOCA_TSA_HOST, BlanksAsPercent20)),
    Writable(Text("TIMESTAMP_USERNAME_TSA", kTimestamp, "UsernameTsa")),
    Secret(Writable(Text("TIMESTAMP_PASSWORD_TSA", kTimestamp, "PasswordTsa", "", PasswordScrambled))),
    Writable(Flag("TIMESTAMP_NO_PARAMS", kTimestamp, "NoParams", false)),
};

// The row of a property, found while compiling: an accessor that names a missing row, or a row of another
// type, does not compile.
consteval const TSettingKey& Row(std::string_view property, TSettingType type) {
    // Runs only at compile time, where reaching either throw is a compile error, so no string is
    // ever thrown at run time. The match is exact and case-sensitive, unlike FindSettingKey, and
    // the first row with the property decides, even when a later row would have the right type.
    for (const TSettingKey& row : kKeys) {
        if (row.Property == property) {
            if (row.Type != type) {
                throw "the row has another type";
            }
            return row;
        }
    }
    throw "no row of that property";
}

// The four typed wrappers fix the expected type, so a getter that asks for the wrong kind of row
// does not compile.
consteval const TSettingKey& TextRow(std::string_view property) {
    return Row(property, TSettingType::Text);
}
consteval const TSettingKey& FlagRow(std::string_view property) {
    return Row(property, TSettingType::Boolean);
}
consteval const TSettingKey& NumberRow(std::string_view property) {
    return Row(property, TSettingType::Integer);
}
consteval const TSettingKey& MemberRow(std::string_view property) {
    return Row(property, TSettingType::Enumeration);
}

// "@", two decimal digits, "@" at the start.
bool StartsWithMethodTag(std::string_view text) {
    const auto digit = [](char c) {
        return c >= '0' && c <= '9';
    };
    // For example, "@07@rest" counts as tagged; "@7@x" does not (both characters after the first
    // '@' must be digits), and no text under four characters does.
    return text.size() >= 4 && text[0] == '@' && digit(text[1]) && digit(text[2]) && text[3] == '@';
}

int MonitorCount() {
    const TSettingLinks& links = SettingLinks();
    // Without a monitor-count link, one monitor is assumed, so every monitor number is capped at
    // 1.
    return links.MonitorCount ? links.MonitorCount() : 1;
}

TLanguageType LocaleLanguage() {
    const TSettingLinks& links = SettingLinks();
    // Without a locale link, Italian is taken as the locale's language.
    return links.LocaleLanguage ? links.LocaleLanguage() : ltItalian;
}

// The read rules of the table. Each reads its key once through the reading chain.

std::string ReadText(const TSettingOptions& settings, const TSettingKey& row) {
    // The stored text is read, with row.TextDefault when it is missing; the row's rule then shapes
    // the answer.
    std::string value = settings.ReadString(row.Section, row.Key, row.TextDefault);
    switch (row.Rule) {
    case BlanksAsPercent20:
        return ReplaceChar(value, " ", "%20");
    case PasswordIfTagged:
        // Only text that starts with the "@dd@" tag is decoded; untagged text is returned as
        // stored, so a plain password still works.
        return StartsWithMethodTag(value) ? DecodeStoredPassword(value, false) : value;
    case PasswordScrambled:
        // Scrambled passwords are decoded whether or not they carry a tag.
        return DecodeStoredPassword(value, true);
    default:
        return value;
    }
}

bool ReadFlag(const TSettingOptions& settings, const TSettingKey& row) {
    // Flag rows apply no read rule; a Computed flag gets its forcing in its own getter, not here.
    return settings.ReadBool(row.Section, row.Key, row.NumberDefault != 0);
}

int ReadStoredNumber(const TSettingOptions& settings, const TSettingKey& row) {
    return settings.ReadInteger(row.Section, row.Key, row.NumberDefault);
}

int ReadNumber(const TSettingOptions& settings, const TSettingKey& row) {
    // Clamping happens on every read and is never written back. For example, a preview interval
    // stored as 50 reads as 100, and a send buffer stored as 300000 reads as 240000.
    int value = ReadStoredNumber(settings, row);
    if (row.Min && value < *row.Min) {
        value = *row.Min;
    }
    if (row.Max && value > *row.Max) {
        value = *row.Max;
    }
    if (row.Rule == MonitorNumber) {
        // A monitor number of 0 or less takes the row's default, then the monitor count caps it.
        // For example, stored 3 with 2 monitors reads 2, and stored 0 with one monitor reads
        // min(2, 1) = 1.
        value = std::min(value <= 0 ? row.NumberDefault : value, MonitorCount());
    }
    return value;
}

int ReadMember(const TSettingOptions& settings, const TSettingKey& row) {
    // A stored name of no member gives -1, which enumeration rows other than the tablet models
    // return as it is.
    const int member = NameToEnum(row.Members, settings.ReadString(row.Section, row.Key, row.TextDefault));
    if (row.Rule == NoMemberIsDefault) {
        // The default's ordinal is found from its name, so an unknown stored name or the "unknown"
        // member reads as the row's default model.
        return KnownTabletModelOr(member, NameToEnum(row.Members, row.TextDefault));
    }
    return member;
}

// The write rules: a value is written only when it differs from what the read accessor answers, and it is
// written as given (never clamped).

void WriteText(TSettingOptions& settings, const TSettingKey& row, const std::string& value) {
    // The comparison is with the decoded, rewritten read value, so a value equal to what the
    // getter answers writes nothing, even when the stored text differs. For example, if the stored
    // URL is "a b", it reads as "a%20b", so setting "a%20b" leaves "a b" stored.
    if (ReadText(settings, row) == value) {
        return;
    }
    if (row.Rule == PasswordScrambled) {
        // Only PasswordScrambled rows are encoded on write; every other text row, PasswordIfTagged
        // ones included, is stored as given.
        settings.WriteString(row.Section, row.Key, EncodeStoredPassword(value, 0));
    } else {
        settings.WriteString(row.Section, row.Key, value);
    }
}

// This overload takes the value to compare against from the caller, so computed flags compare with
// what their getter answers rather than with the stored flag.
void WriteFlag(TSettingOptions& settings, const TSettingKey& row, bool value, bool current) {
    if (current != value) {
        settings.WriteBool(row.Section, row.Key, value);
    }
}

void WriteFlag(TSettingOptions& settings, const TSettingKey& row, bool value) {
    // The plain overload compares with the stored flag, or with its default when the key is
    // missing.
    WriteFlag(settings, row, value, ReadFlag(settings, row));
}

void WriteNumber(TSettingOptions& settings, const TSettingKey& row, int value) {
    // A monitor number is compared with what is stored, before the number of monitors caps it.
    const int current = row.Rule == MonitorNumber ? ReadStoredNumber(settings, row) : ReadNumber(settings, row);
    // A clamped row compares with the clamped read: if 50 is stored under a minimum of 100, the
    // getter answers 100, so setting 100 writes nothing and 50 stays stored.
    if (current != value) {
        settings.WriteInteger(row.Section, row.Key, value);
    }
}

void WriteMember(TSettingOptions& settings, const TSettingKey& row, int member) {
    // The equality test comes first, so a -1 that matches what is read (an unknown stored name)
    // neither writes nor throws.
    if (ReadMember(settings, row) == member) {
        return;
    }
    const std::string_view name = EnumToName(row.Members, member);
    // A value outside the member names throws before anything is written.
    if (name.empty()) {
        throw QOException(std::to_string(member) + " is no value of " + std::string(row.Property));
    }
    settings.WriteString(row.Section, row.Key, name);
}

} // namespace

// The whole table as a span, in declaration order.
std::span<const TSettingKey> SettingKeys() {
    return kKeys;
}

const TSettingKey* FindSettingKey(std::string_view property) {
    // The property is matched without regard to case, the first matching row wins, and nullptr
    // means no row.
    const auto it =
        std::ranges::find_if(kKeys, [&](const TSettingKey& row) { return SameText(row.Property, property); });
    return it == kKeys.end() ? nullptr : &*it;
}

const TSettingKey* FindSettingKey(std::string_view section, std::string_view key) {
    // Section and key are both matched without regard to case, and both must match.
    const auto it = std::ranges::find_if(
        kKeys, [&](const TSettingKey& row) { return SameText(row.Section, section) && SameText(row.Key, key); });
    return it == kKeys.end() ? nullptr : &*it;
}

// Http

int TSettingOptions::GetHTTP_SOCKET_TIMEOUT() const {
    // Every getter and setter below resolves its row while compiling, so a misspelt property name
    // stops the build and the lookup costs nothing at run time.
    return ReadNumber(*this, NumberRow("HTTP_SOCKET_TIMEOUT"));
}

// Proxy

std::string TSettingOptions::GetPROXY_SERVER() const {
    return ReadText(*this, TextRow("PROXY_SERVER"));
}
int TSettingOptions::GetPROXY_PORT() const {
    // Unbounded, so a stored 0 or negative port reads as it is, and ConfigureHTTPSClient then sets
    // no proxy.
    return ReadNumber(*this, NumberRow("PROXY_PORT"));
}
std::string TSettingOptions::GetPROXY_USERNAME() const {
    return ReadText(*this, TextRow("PROXY_USERNAME"));
}
std::string TSettingOptions::GetPROXY_PASSWORD() const {
    // A PasswordIfTagged row: tagged text is decoded, other text is returned as stored.
    return ReadText(*this, TextRow("PROXY_PASSWORD"));
}
TProxyAuthentication TSettingOptions::GetPROXY_AUTHENTICATION() const {
    // An unknown stored name gives -1, which ConfigureHTTPSClient maps to hpNone.
    return static_cast<TProxyAuthentication>(ReadMember(*this, MemberRow("PROXY_AUTHENTICATION")));
}

// Url

std::string TSettingOptions::GetURL_DEVICE_MANAGER() const {
    // Both device-manager URLs turn blanks into %20 on every read.
    return ReadText(*this, TextRow("URL_DEVICE_MANAGER"));
}
std::string TSettingOptions::GetURL_DEVICE_MANAGER_SELF() const {
    return ReadText(*this, TextRow("URL_DEVICE_MANAGER_SELF"));
}
std::string TSettingOptions::GetURL_DEVICE_MANAGER_SELF_USERNAME() const {
    return ReadText(*this, TextRow("URL_DEVICE_MANAGER_SELF_USERNAME"));
}
std::string TSettingOptions::GetURL_DEVICE_MANAGER_SELF_PASSWORD() const {
    // Decoded only when tagged, like the proxy password.
    return ReadText(*this, TextRow("URL_DEVICE_MANAGER_SELF_PASSWORD"));
}
bool TSettingOptions::GetURL_DEVICE_MANAGER_LOG() const {
    return ReadFlag(*this, FlagRow("URL_DEVICE_MANAGER_LOG"));
}

// General

// On a removable drive the language travels with the program in its store; elsewhere it is the product-wide
// choice of the language manager, which neither parameters nor the store affect.
TLanguageType TSettingOptions::GetGENERAL_LANGUAGE() const {
    if (IsRemovableDrive()) {
        const TSettingKey& row = MemberRow("GENERAL_LANGUAGE");
        // The default handed to the store is the name of the locale's language, so a missing key
        // reads as that language.
        const std::string name = ReadString(row.Section, row.Key, EnumToName(row.Members, LocaleLanguage()));
        // A name of no member counts as no value: the locale decides, as for a missing one.
        const int member = NameToEnum(row.Members, name);
        // For example, a stored "ltKlingon" gives -1, and the locale's language is returned.
        return member < 0 ? LocaleLanguage() : static_cast<TLanguageType>(member);
    }
    const TSettingLinks& links = SettingLinks();
    // Without a ReadLanguage link, the locale's language is used.
    return links.ReadLanguage ? links.ReadLanguage() : LocaleLanguage();
}

void TSettingOptions::SetGENERAL_LANGUAGE(TLanguageType value) {
    // An unchanged value neither writes nor calls ApplyLanguage.
    if (value == GetGENERAL_LANGUAGE()) {
        return;
    }
    if (IsRemovableDrive()) {
        const TSettingKey& row = MemberRow("GENERAL_LANGUAGE");
        const std::string_view name = EnumToName(row.Members, value);
        // A value outside the six members has no name and throws before anything is written.
        if (name.empty()) {
            throw QOException(std::to_string(value) + " is no language");
        }
        WriteString(row.Section, row.Key, name);
    } else if (const TSettingLinks& links = SettingLinks(); links.WriteLanguage) {
        links.WriteLanguage(value);
    }
    if (session_) {
        // Runs only when a session is attached, after the new value has been stored.
        session_->ApplyLanguage();
    }
}

std::string TSettingOptions::GetGENERAL_LAST_READER() const {
    return ReadText(*this, TextRow("GENERAL_LAST_READER"));
}
void TSettingOptions::SetGENERAL_LAST_READER(const std::string& value) {
    // One of the few rows marked Writable in the General section; it stores the text as given when
    // it differs from the current read.
    WriteText(*this, TextRow("GENERAL_LAST_READER"), value);
}

// Expert

TCardReaderType TSettingOptions::GetEXPERT_CARD_READER() const {
    // An unknown stored name gives -1, which is no reader kind.
    return static_cast<TCardReaderType>(ReadMember(*this, MemberRow("EXPERT_CARD_READER")));
}
bool TSettingOptions::GetEXPERT_CURSOR_MANAGER_PEN_DETECTION_NOT_FIXED() const {
    return ReadFlag(*this, FlagRow("EXPERT_CURSOR_MANAGER_PEN_DETECTION_NOT_FIXED"));
}
std::string TSettingOptions::GetEXPERT_DLL_PKCS11() const {
    return ReadText(*this, TextRow("EXPERT_DLL_PKCS11"));
}
bool TSettingOptions::GetEXPERT_DRAW_SIGNATURE_WITH_GDIPLUS() const {
    return ReadFlag(*this, FlagRow("EXPERT_DRAW_SIGNATURE_WITH_GDIPLUS"));
}
void TSettingOptions::SetEXPERT_DRAW_SIGNATURE_WITH_GDIPLUS(bool value) {
    WriteFlag(*this, FlagRow("EXPERT_DRAW_SIGNATURE_WITH_GDIPLUS"), value);
}
bool TSettingOptions::GetEXPERT_EXECUTION_ENVIRONMENT_SAFE() const {
    return ReadFlag(*this, FlagRow("EXPERT_EXECUTION_ENVIRONMENT_SAFE"));
}
void TSettingOptions::SetEXPERT_EXECUTION_ENVIRONMENT_SAFE(bool value) {
    WriteFlag(*this, FlagRow("EXPERT_EXECUTION_ENVIRONMENT_SAFE"), value);
}
bool TSettingOptions::GetEXPERT_HTTP_WININET_MODE() const {
    return ReadFlag(*this, FlagRow("EXPERT_HTTP_WININET_MODE"));
}
bool TSettingOptions::GetEXPERT_TOPMOST_UNMANAGED() const {
    return ReadFlag(*this, FlagRow("EXPERT_TOPMOST_UNMANAGED"));
}
bool TSettingOptions::GetEXPERT_REINIT_SIGNATURE_SESSION() const {
    return ReadFlag(*this, FlagRow("EXPERT_REINIT_SIGNATURE_SESSION"));
}
int TSettingOptions::GetEXPERT_SECONDARY_MONITOR_PREVIEW_REFRESH_INTERVAL_MSEC() const {
    // Never below 100: a stored 50 reads as 100.
    return ReadNumber(*this, NumberRow("EXPERT_SECONDARY_MONITOR_PREVIEW_REFRESH_INTERVAL_MSEC"));
}
void TSettingOptions::SetEXPERT_SECONDARY_MONITOR_PREVIEW_REFRESH_INTERVAL_MSEC(int value) {
    // The value is written as given, not clamped, so 50 is stored but reads back as 100.
    WriteNumber(*this, NumberRow("EXPERT_SECONDARY_MONITOR_PREVIEW_REFRESH_INTERVAL_MSEC"), value);
}
bool TSettingOptions::GetEXPERT_TABLETPC_OWNER_DRAW() const {
    return ReadFlag(*this, FlagRow("EXPERT_TABLETPC_OWNER_DRAW"));
}
void TSettingOptions::SetEXPERT_TABLETPC_OWNER_DRAW(bool value) {
    WriteFlag(*this, FlagRow("EXPERT_TABLETPC_OWNER_DRAW"), value);
}
int TSettingOptions::GetEXPERT_DRAW_SIGNATURE_MODE() const {
    return ReadNumber(*this, NumberRow("EXPERT_DRAW_SIGNATURE_MODE"));
}
void TSettingOptions::SetEXPERT_DRAW_SIGNATURE_MODE(int value) {
    WriteNumber(*this, NumberRow("EXPERT_DRAW_SIGNATURE_MODE"), value);
}
// The generic tablet PC reports no pressure, whatever the store says.
bool TSettingOptions::GetEXPERT_TABLETPC_PRESSURE_UNDEFINED() const {
    // An unknown or "unknown" model name already reads as tpcGeneric, so with FROM_TABLETPC on,
    // such a name also forces true.
    if (GetADVANCED_SIGNATURE_FROM_TABLETPC() && GetADVANCED_SIGNATURE_TABLETPC_MODEL() == tpcGeneric) {
        return true;
    }
    return ReadFlag(*this, FlagRow("EXPERT_TABLETPC_PRESSURE_UNDEFINED"));
}
void TSettingOptions::SetEXPERT_TABLETPC_PRESSURE_UNDEFINED(bool value) {
    // The comparison is with the forced answer: while forced, setting true writes nothing, and
    // setting false writes false although the getter keeps answering true.
    WriteFlag(*this, FlagRow("EXPERT_TABLETPC_PRESSURE_UNDEFINED"), value, GetEXPERT_TABLETPC_PRESSURE_UNDEFINED());
}
bool TSettingOptions::GetEXPERT_TABLETPC_SIGNATURE_AREA_AUTOSIZE() const {
    return ReadFlag(*this, FlagRow("EXPERT_TABLETPC_SIGNATURE_AREA_AUTOSIZE"));
}
void TSettingOptions::SetEXPERT_TABLETPC_SIGNATURE_AREA_AUTOSIZE(bool value) {
    WriteFlag(*this, FlagRow("EXPERT_TABLETPC_SIGNATURE_AREA_AUTOSIZE"), value);
}
int TSettingOptions::GetEXPERT_TABLETPC_SIGNATURE_AREA_WIDTH() const {
    // Unbounded, default 0; the read value is returned as stored.
    return ReadNumber(*this, NumberRow("EXPERT_TABLETPC_SIGNATURE_AREA_WIDTH"));
}
void TSettingOptions::SetEXPERT_TABLETPC_SIGNATURE_AREA_WIDTH(int value) {
    WriteNumber(*this, NumberRow("EXPERT_TABLETPC_SIGNATURE_AREA_WIDTH"), value);
}
int TSettingOptions::GetEXPERT_TABLETPC_SIGNATURE_AREA_HEIGHT() const {
    return ReadNumber(*this, NumberRow("EXPERT_TABLETPC_SIGNATURE_AREA_HEIGHT"));
}
void TSettingOptions::SetEXPERT_TABLETPC_SIGNATURE_AREA_HEIGHT(int value) {
    WriteNumber(*this, NumberRow("EXPERT_TABLETPC_SIGNATURE_AREA_HEIGHT"), value);
}
bool TSettingOptions::GetEXPERT_TABLETPC_SIGNATURE_EVENTS_ENABLED() const {
    return ReadFlag(*this, FlagRow("EXPERT_TABLETPC_SIGNATURE_EVENTS_ENABLED"));
}
void TSettingOptions::SetEXPERT_TABLETPC_SIGNATURE_EVENTS_ENABLED(bool value) {
    WriteFlag(*this, FlagRow("EXPERT_TABLETPC_SIGNATURE_EVENTS_ENABLED"), value);
}
int TSettingOptions::GetEXPERT_TERMINAL_SERVER_BUFFER_SIZE_SEND() const {
    // Clamped to 20000..240000: a stored 10000 reads as 20000.
    return ReadNumber(*this, NumberRow("EXPERT_TERMINAL_SERVER_BUFFER_SIZE_SEND"));
}
bool TSettingOptions::GetEXPERT_WACOM_MANAGE_OLDSTU_WITH_NEW_SDK() const {
    return ReadFlag(*this, FlagRow("EXPERT_WACOM_MANAGE_OLDSTU_WITH_NEW_SDK"));
}
void TSettingOptions::SetEXPERT_WACOM_MANAGE_OLDSTU_WITH_NEW_SDK(bool value) {
    WriteFlag(*this, FlagRow("EXPERT_WACOM_MANAGE_OLDSTU_WITH_NEW_SDK"), value);
}
bool TSettingOptions::GetEXPERT_WIN_CERT_STORAGE_ACTIVE() const {
    return ReadFlag(*this, FlagRow("EXPERT_WIN_CERT_STORAGE_ACTIVE"));
}
// Wintab is forced while the mouse may leave the primary monitor.
bool TSettingOptions::GetEXPERT_WINTAB_FORCE() const {
    // The unlock getter is checked first, and it is false in terminal-server mode or without a
    // session.
    if (GetADVANCED_SIGNATURE_MOUSE_CONTROL_PRIMARY_MONITOR_UNLOCK()) {
        return true;
    }
    return ReadFlag(*this, FlagRow("EXPERT_WINTAB_FORCE"));
}
void TSettingOptions::SetEXPERT_WINTAB_FORCE(bool value) {
    // As with the pressure flag, the comparison is with the forced answer, so a forced true makes
    // setting true a no-op.
    WriteFlag(*this, FlagRow("EXPERT_WINTAB_FORCE"), value, GetEXPERT_WINTAB_FORCE());
}
bool TSettingOptions::GetEXPERT_SKIP_PKCS11_CARD_READER() const {
    return ReadFlag(*this, FlagRow("EXPERT_SKIP_PKCS11_CARD_READER"));
}

// AdvancedSignature

bool TSettingOptions::GetADVANCED_SIGNATURE_ADD_PHOTO() const {
    return ReadFlag(*this, FlagRow("ADVANCED_SIGNATURE_ADD_PHOTO"));
}
void TSettingOptions::SetADVANCED_SIGNATURE_ADD_PHOTO(bool value) {
    WriteFlag(*this, FlagRow("ADVANCED_SIGNATURE_ADD_PHOTO"), value);
}
bool TSettingOptions::GetADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL_BUTTON_ALERT() const {
    return ReadFlag(*this, FlagRow("ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL_BUTTON_ALERT"));
}
void TSettingOptions::SetADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL_BUTTON_ALERT(bool value) {
    WriteFlag(*this, FlagRow("ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL_BUTTON_ALERT"), value);
}
int TSettingOptions::GetADVANCED_SIGNATURE_EXTERNALDEVICE_DISPLAY_BUTTON_HEIGHT() const {
    // Unbounded, default 0.
    return ReadNumber(*this, NumberRow("ADVANCED_SIGNATURE_EXTERNALDEVICE_DISPLAY_BUTTON_HEIGHT"));
}
void TSettingOptions::SetADVANCED_SIGNATURE_EXTERNALDEVICE_DISPLAY_BUTTON_HEIGHT(int value) {
    WriteNumber(*this, NumberRow("ADVANCED_SIGNATURE_EXTERNALDEVICE_DISPLAY_BUTTON_HEIGHT"), value);
}
int TSettingOptions::GetADVANCED_SIGNATURE_EXTERNALDEVICE_DISPLAY_BUTTON_MARGIN_BOTTOM() const {
    return ReadNumber(*this, NumberRow("ADVANCED_SIGNATURE_EXTERNALDEVICE_DISPLAY_BUTTON_MARGIN_BOTTOM"));
}
void TSettingOptions::SetADVANCED_SIGNATURE_EXTERNALDEVICE_DISPLAY_BUTTON_MARGIN_BOTTOM(int value) {
    WriteNumber(*this, NumberRow("ADVANCED_SIGNATURE_EXTERNALDEVICE_DISPLAY_BUTTON_MARGIN_BOTTOM"), value);
}
std::string TSettingOptions::GetADVANCED_SIGNATURE_EXTERNALDEVICE_OK_BUTTON_LAYOUT_PARAMS() const {
    // The layout texts are read and written as plain text, with no rule.
    return ReadText(*this, TextRow("ADVANCED_SIGNATURE_EXTERNALDEVICE_OK_BUTTON_LAYOUT_PARAMS"));
}
void TSettingOptions::SetADVANCED_SIGNATURE_EXTERNALDEVICE_OK_BUTTON_LAYOUT_PARAMS(const std::string& value) {
    WriteText(*this, TextRow("ADVANCED_SIGNATURE_EXTERNALDEVICE_OK_BUTTON_LAYOUT_PARAMS"), value);
}
std::string TSettingOptions::GetADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL_BUTTON_LAYOUT_PARAMS() const {
    return ReadText(*this, TextRow("ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL_BUTTON_LAYOUT_PARAMS"));
}
void TSettingOptions::SetADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL_BUTTON_LAYOUT_PARAMS(const std::string& value) {
    WriteText(*this, TextRow("ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL_BUTTON_LAYOUT_PARAMS"), value);
}
std::string TSettingOptions::GetADVANCED_SIGNATURE_EXTERNALDEVICE_CLEAR_BUTTON_LAYOUT_PARAMS() const {
    return ReadText(*this, TextRow("ADVANCED_SIGNATURE_EXTERNALDEVICE_CLEAR_BUTTON_LAYOUT_PARAMS"));
}
void TSettingOptions::SetADVANCED_SIGNATURE_EXTERNALDEVICE_CLEAR_BUTTON_LAYOUT_PARAMS(const std::string& value) {
    WriteText(*this, TextRow("ADVANCED_SIGNATURE_EXTERNALDEVICE_CLEAR_BUTTON_LAYOUT_PARAMS"), value);
}
std::string TSettingOptions::GetADVANCED_SIGNATURE_EXTERNALDEVICE_VIEW_BUTTON_LAYOUT_PARAMS() const {
    return ReadText(*this, TextRow("ADVANCED_SIGNATURE_EXTERNALDEVICE_VIEW_BUTTON_LAYOUT_PARAMS"));
}
void TSettingOptions::SetADVANCED_SIGNATURE_EXTERNALDEVICE_VIEW_BUTTON_LAYOUT_PARAMS(const std::string& value) {
    WriteText(*this, TextRow("ADVANCED_SIGNATURE_EXTERNALDEVICE_VIEW_BUTTON_LAYOUT_PARAMS"), value);
}
std::string TSettingOptions::GetADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL1_BUTTON_LAYOUT_PARAMS() const {
    return ReadText(*this, TextRow("ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL1_BUTTON_LAYOUT_PARAMS"));
}
void TSettingOptions::SetADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL1_BUTTON_LAYOUT_PARAMS(const std::string& value) {
    WriteText(*this, TextRow("ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL1_BUTTON_LAYOUT_PARAMS"), value);
}
std::string TSettingOptions::GetADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL2_BUTTON_LAYOUT_PARAMS() const {
    return ReadText(*this, TextRow("ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL2_BUTTON_LAYOUT_PARAMS"));
}
void TSettingOptions::SetADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL2_BUTTON_LAYOUT_PARAMS(const std::string& value) {
    WriteText(*this, TextRow("ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL2_BUTTON_LAYOUT_PARAMS"), value);
}
bool TSettingOptions::GetADVANCED_SIGNATURE_FROM_TABLETPC() const {
    return ReadFlag(*this, FlagRow("ADVANCED_SIGNATURE_FROM_TABLETPC"));
}
void TSettingOptions::SetADVANCED_SIGNATURE_FROM_TABLETPC(bool value) {
    WriteFlag(*this, FlagRow("ADVANCED_SIGNATURE_FROM_TABLETPC"), value);
}
TInkColor TSettingOptions::GetADVANCED_SIGNATURE_INK_COLOR() const {
    // An unknown stored name gives -1, which is no ink colour.
    return static_cast<TInkColor>(ReadMember(*this, MemberRow("ADVANCED_SIGNATURE_INK_COLOR")));
}
void TSettingOptions::SetADVANCED_SIGNATURE_INK_COLOR(TInkColor value) {
    // A value that is no member throws, unless the current read is already equal to it.
    WriteMember(*this, MemberRow("ADVANCED_SIGNATURE_INK_COLOR"), value);
}
bool TSettingOptions::GetADVANCED_SIGNATURE_USE_INK_COLOR() const {
    return ReadFlag(*this, FlagRow("ADVANCED_SIGNATURE_USE_INK_COLOR"));
}
void TSettingOptions::SetADVANCED_SIGNATURE_USE_INK_COLOR(bool value) {
    WriteFlag(*this, FlagRow("ADVANCED_SIGNATURE_USE_INK_COLOR"), value);
}
bool TSettingOptions::GetADVANCED_SIGNATURE_MOUSE_CONTROL() const {
    return ReadFlag(*this, FlagRow("ADVANCED_SIGNATURE_MOUSE_CONTROL"));
}
void TSettingOptions::SetADVANCED_SIGNATURE_MOUSE_CONTROL(bool value) {
    WriteFlag(*this, FlagRow("ADVANCED_SIGNATURE_MOUSE_CONTROL"), value);
}
bool TSettingOptions::GetADVANCED_SIGNATURE_MOUSE_CONTROL_PRIMARY_MONITOR_UNLOCK() const {
    // Terminal-server mode, then the session, then the tablet-model link, then the store: the
    // stored flag is read only when all three checks let it through.
    if (GetADVANCED_SIGNATURE_TERMINAL_SERVER_MODE() || !session_) {
        return false;
    }
    const TSettingLinks& links = SettingLinks();
    // A missing link counts as a model that keeps the mouse locked.
    if (!links.TabletModelUnlocksPrimaryMonitor || !links.TabletModelUnlocksPrimaryMonitor(*this)) {
        return false;
    }
    return ReadFlag(*this, FlagRow("ADVANCED_SIGNATURE_MOUSE_CONTROL_PRIMARY_MONITOR_UNLOCK"));
}
int TSettingOptions::GetADVANCED_SIGNATURE_SECONDARY_MONITOR_NUMBER() const {
    // Capped by the monitor count: default 2 with one monitor reads 1.
    return ReadNumber(*this, NumberRow("ADVANCED_SIGNATURE_SECONDARY_MONITOR_NUMBER"));
}
void TSettingOptions::SetADVANCED_SIGNATURE_SECONDARY_MONITOR_NUMBER(int value) {
    // Compared with the stored number, not the capped one: if 3 is stored with 2 monitors, the
    // getter answers 2, yet setting 2 writes 2 because the stored 3 differs.
    WriteNumber(*this, NumberRow("ADVANCED_SIGNATURE_SECONDARY_MONITOR_NUMBER"), value);
}
int TSettingOptions::GetADVANCED_SIGNATURE_TABLET_MONITOR_NUMBER() const {
    return ReadNumber(*this, NumberRow("ADVANCED_SIGNATURE_TABLET_MONITOR_NUMBER"));
}
void TSettingOptions::SetADVANCED_SIGNATURE_TABLET_MONITOR_NUMBER(int value) {
    WriteNumber(*this, NumberRow("ADVANCED_SIGNATURE_TABLET_MONITOR_NUMBER"), value);
}
int TSettingOptions::GetADVANCED_SIGNATURE_SIGNATURE_POINTS_MIN() const {
    // At least 0: a stored -5 reads as 0.
    return ReadNumber(*this, NumberRow("ADVANCED_SIGNATURE_SIGNATURE_POINTS_MIN"));
}
void TSettingOptions::SetADVANCED_SIGNATURE_SIGNATURE_POINTS_MIN(int value) {
    WriteNumber(*this, NumberRow("ADVANCED_SIGNATURE_SIGNATURE_POINTS_MIN"), value);
}
int TSettingOptions::GetADVANCED_SIGNATURE_SIGNATURE_POINTS_PRESSURE_PERC_MAX() const {
    // Clamped to 50..100: a stored 120 reads as 100 and a stored 10 reads as 50.
    return ReadNumber(*this, NumberRow("ADVANCED_SIGNATURE_SIGNATURE_POINTS_PRESSURE_PERC_MAX"));
}
void TSettingOptions::SetADVANCED_SIGNATURE_SIGNATURE_POINTS_PRESSURE_PERC_MAX(int value) {
    WriteNumber(*this, NumberRow("ADVANCED_SIGNATURE_SIGNATURE_POINTS_PRESSURE_PERC_MAX"), value);
}
TTabletPCModel TSettingOptions::GetADVANCED_SIGNATURE_TABLETPC_MODEL() const {
    // An unknown name or the "unknown" member reads as tpcGeneric.
    return static_cast<TTabletPCModel>(ReadMember(*this, MemberRow("ADVANCED_SIGNATURE_TABLETPC_MODEL")));
}
void TSettingOptions::SetADVANCED_SIGNATURE_TABLETPC_MODEL(TTabletPCModel value) {
    // Compared with the defaulted read, so setting tpcGeneric over an unknown stored name writes
    // nothing.
    WriteMember(*this, MemberRow("ADVANCED_SIGNATURE_TABLETPC_MODEL"), value);
}
TTabletDeviceModel TSettingOptions::GetADVANCED_SIGNATURE_TABLET_MODEL() const {
    // An unknown name or the "unknown" member reads as tdWacomSTU520.
    return static_cast<TTabletDeviceModel>(ReadMember(*this, MemberRow("ADVANCED_SIGNATURE_TABLET_MODEL")));
}
void TSettingOptions::SetADVANCED_SIGNATURE_TABLET_MODEL(TTabletDeviceModel value) {
    WriteMember(*this, MemberRow("ADVANCED_SIGNATURE_TABLET_MODEL"), value);
}
int TSettingOptions::GetADVANCED_SIGNATURE_TABLET_CONNECTION_CHECK_INTERVAL_MSEC() const {
    // At least 0, default 3000.
    return ReadNumber(*this, NumberRow("ADVANCED_SIGNATURE_TABLET_CONNECTION_CHECK_INTERVAL_MSEC"));
}
void TSettingOptions::SetADVANCED_SIGNATURE_TABLET_CONNECTION_CHECK_INTERVAL_MSEC(int value) {
    WriteNumber(*this, NumberRow("ADVANCED_SIGNATURE_TABLET_CONNECTION_CHECK_INTERVAL_MSEC"), value);
}
int TSettingOptions::GetADVANCED_SIGNATURE_TABLET_CUSTOMID() const {
    // At least 0, default 0.
    return ReadNumber(*this, NumberRow("ADVANCED_SIGNATURE_TABLET_CUSTOMID"));
}
void TSettingOptions::SetADVANCED_SIGNATURE_TABLET_CUSTOMID(int value) {
    WriteNumber(*this, NumberRow("ADVANCED_SIGNATURE_TABLET_CUSTOMID"), value);
}
bool TSettingOptions::GetADVANCED_SIGNATURE_TERMINAL_SERVER_MODE() const {
    const TSettingLinks& links = SettingLinks();
    // Without the broker link, or when it answers false, the stored flag is not read and the
    // answer is false.
    if (!links.RemoteSessionWithBroker || !links.RemoteSessionWithBroker()) {
        return false;
    }
    return ReadFlag(*this, FlagRow("ADVANCED_SIGNATURE_TERMINAL_SERVER_MODE"));
}
int TSettingOptions::GetADVANCED_SIGNATURE_TERMINAL_SERVER_TIMEOUT() const {
    // The terminal-server timings have no bounds and no setters.
    return ReadNumber(*this, NumberRow("ADVANCED_SIGNATURE_TERMINAL_SERVER_TIMEOUT"));
}
int TSettingOptions::GetADVANCED_SIGNATURE_TERMINAL_SERVER_CALL_SLEEP() const {
    return ReadNumber(*this, NumberRow("ADVANCED_SIGNATURE_TERMINAL_SERVER_CALL_SLEEP"));
}
int TSettingOptions::GetADVANCED_SIGNATURE_TERMINAL_SERVER_INTERACTIVE_CALL_SLEEP() const {
    return ReadNumber(*this, NumberRow("ADVANCED_SIGNATURE_TERMINAL_SERVER_INTERACTIVE_CALL_SLEEP"));
}

// Timestamp

std::string TSettingOptions::GetTIMESTAMP_URL_TSA() const {
    // A Writable row whose blanks read as %20.
    return ReadText(*this, TextRow("TIMESTAMP_URL_TSA"));
}
void TSettingOptions::SetTIMESTAMP_URL_TSA(const std::string& value) {
    WriteText(*this, TextRow("TIMESTAMP_URL_TSA"), value);
}
std::string TSettingOptions::GetTIMESTAMP_USERNAME_TSA() const {
    return ReadText(*this, TextRow("TIMESTAMP_USERNAME_TSA"));
}
void TSettingOptions::SetTIMESTAMP_USERNAME_TSA(const std::string& value) {
    WriteText(*this, TextRow("TIMESTAMP_USERNAME_TSA"), value);
}
std::string TSettingOptions::GetTIMESTAMP_PASSWORD_TSA() const {
    // Decoded on every read, tagged or not.
    return ReadText(*this, TextRow("TIMESTAMP_PASSWORD_TSA"));
}
void TSettingOptions::SetTIMESTAMP_PASSWORD_TSA(const std::string& value) {
    // Compared with the decoded value, then written encoded with EncodeStoredPassword.
    WriteText(*this, TextRow("TIMESTAMP_PASSWORD_TSA"), value);
}
bool TSettingOptions::GetTIMESTAMP_NO_PARAMS() const {
    return ReadFlag(*this, FlagRow("TIMESTAMP_NO_PARAMS"));
}
void TSettingOptions::SetTIMESTAMP_NO_PARAMS(bool value) {
    WriteFlag(*this, FlagRow("TIMESTAMP_NO_PARAMS"), value);
}

// The published properties, streamed with the settings object, in the order of the key table.
const TPropertyTable& TSettingOptions::ClassProperties() {
    // Each row marked Published in kKeys has a line here, in table order, and enumeration
    // properties pass their member names. This list is written out by hand, not derived from the
    // key table, so a row newly made Published needs its own line.
    static constexpr TPropertyRow kRows[] = {
        QO_PROPERTY(TSettingOptions, GENERAL_LANGUAGE, kLanguageTypeNames),
        QO_PROPERTY(TSettingOptions, EXPERT_DRAW_SIGNATURE_WITH_GDIPLUS),
        QO_PROPERTY(TSettingOptions, EXPERT_EXECUTION_ENVIRONMENT_SAFE),
        QO_PROPERTY(TSettingOptions, EXPERT_SECONDARY_MONITOR_PREVIEW_REFRESH_INTERVAL_MSEC),
        QO_PROPERTY(TSettingOptions, EXPERT_TABLETPC_OWNER_DRAW),
        QO_PROPERTY(TSettingOptions, EXPERT_DRAW_SIGNATURE_MODE),
        QO_PROPERTY(TSettingOptions, EXPERT_TABLETPC_PRESSURE_UNDEFINED),
        QO_PROPERTY(TSettingOptions, EXPERT_TABLETPC_SIGNATURE_AREA_AUTOSIZE),
        QO_PROPERTY(TSettingOptions, EXPERT_TABLETPC_SIGNATURE_AREA_WIDTH),
        QO_PROPERTY(TSettingOptions, EXPERT_TABLETPC_SIGNATURE_AREA_HEIGHT),
        QO_PROPERTY(TSettingOptions, EXPERT_TABLETPC_SIGNATURE_EVENTS_ENABLED),
        QO_PROPERTY(TSettingOptions, EXPERT_WACOM_MANAGE_OLDSTU_WITH_NEW_SDK),
        QO_PROPERTY(TSettingOptions, EXPERT_WINTAB_FORCE),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_ADD_PHOTO),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL_BUTTON_ALERT),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_EXTERNALDEVICE_DISPLAY_BUTTON_HEIGHT),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_EXTERNALDEVICE_DISPLAY_BUTTON_MARGIN_BOTTOM),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_EXTERNALDEVICE_OK_BUTTON_LAYOUT_PARAMS),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL_BUTTON_LAYOUT_PARAMS),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_EXTERNALDEVICE_CLEAR_BUTTON_LAYOUT_PARAMS),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_EXTERNALDEVICE_VIEW_BUTTON_LAYOUT_PARAMS),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL1_BUTTON_LAYOUT_PARAMS),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_EXTERNALDEVICE_CANCEL2_BUTTON_LAYOUT_PARAMS),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_FROM_TABLETPC),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_INK_COLOR, EnumNameTable<TInkColor>::Names),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_USE_INK_COLOR),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_MOUSE_CONTROL),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_SECONDARY_MONITOR_NUMBER),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_TABLET_MONITOR_NUMBER),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_SIGNATURE_POINTS_MIN),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_SIGNATURE_POINTS_PRESSURE_PERC_MAX),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_TABLETPC_MODEL, EnumNameTable<TTabletPCModel>::Names),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_TABLET_MODEL, EnumNameTable<TTabletDeviceModel>::Names),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_TABLET_CONNECTION_CHECK_INTERVAL_MSEC),
        QO_PROPERTY(TSettingOptions, ADVANCED_SIGNATURE_TABLET_CUSTOMID),
    };
    // Built on the first call only; later calls return the same table.
    static const TPropertyTable table("TSettingOptions", kRows);
    return table;
}

} // namespace qo
