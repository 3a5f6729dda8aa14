/*
 * Keeps a call's parameters as name/value lines in a mutex-guarded list, with names matched in any
 * letter case and each value wiped before it is replaced, erased or cleared. TParamsEx reads them
 * as typed values: strings, flags through TSettingParam::IsTrue, decimal integers with a default,
 * and a signing time. When the session is a child whose data module is available, the device
 * getters answer from the parent's device session instead of the own lines. Log lines pass through
 * AddPrefixedLogLine, which flattens line breaks and masks secret values through MaskSecrets. The
 * masked line then goes either to the program log or to a bounded queue of time-stamped lines.
 */
#include "core/session/params.h"

#include "common/date_utils.h"
#include "common/installation_values.h"
#include "common/program_log.h"
#include "common/qo_exception.h"
#include "common/secure_wipe.h"
#include "common/text_utils.h"
#include "common/url.h"
#include "core/session/lang_manager.h"
#include "core/session/pseudo_device_names.h"
#include "core/session/session.h"
#include "core/session/session_companions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>

namespace qo {

namespace {

// Parameter names.
constexpr char kLogFileName[] = "LogFileName";
constexpr char kShowErrorMessage[] = "ShowErrorMessage";
constexpr char kShowQuestionMessage[] = "ShowQuestionMessage";
constexpr char kReaderName[] = "ReaderName";
constexpr char kReaderIndex[] = "ReaderIndex";
constexpr char kPin[] = "Pin";
constexpr char kCertificateName[] = "CertificateName";
constexpr char kCertificateIndex[] = "CertificateIndex";
constexpr char kLocalStorageFileName[] = "LocalStorageFileName";
constexpr char kLocalStoragePassword[] = "LocalStoragePassword";
constexpr char kUsernameRS[] = "UsernameRS";
constexpr char kPasswordRS[] = "PasswordRS";
constexpr char kOtpRS[] = "OtpRS";
constexpr char kOtpRSId[] = "OtpRSId";
constexpr char kWinCertStorageAccessType[] = "WinCertStorageAccessType";
constexpr char kWinCertStorageAccessReadOnly[] = "WinCertStorageAccessReadOnly";
constexpr char kUrlTSA[] = "UrlTSA";
constexpr char kUsernameTSA[] = "UsernameTSA";
constexpr char kPasswordTSA[] = "PasswordTSA";
constexpr char kSigningTime[] = "SigningTime";
constexpr char kCMSCustomSignedData[] = "CMSCustomSignedData";
constexpr char kBiometricData[] = "BiometricData";
constexpr char kBiometricDataSignerCertFile[] = "BiometricDataSignerCertFile";
constexpr char kBiometricDataPdfSignerCertFile[] = "BiometricDataPdfSignerCertFile";
constexpr char kBiometricDataPdfSignerCertPassword[] = "BiometricDataPdfSignerCertPassword";
constexpr char kBiometricDataInternalPdfSignerCert[] = "BiometricDataInternalPdfSignerCert";
constexpr char kBiometricDataPdfSignerCertAllowedForDigitalSignature[] =
    "BiometricDataPdfSignerCertAllowedForDigitalSignature";
constexpr char kBiometricDataCanvasAreaWidth[] = "BiometricDataCanvasAreaWidth";
constexpr char kBiometricDataCanvasAreaHeight[] = "BiometricDataCanvasAreaHeight";
constexpr char kBiometricSignatureTimestampNotAllowUserCancel[] = "BiometricSignatureTimestampNotAllowUserCancel";
constexpr char kExternalDeviceUILanguage[] = "ExternalDeviceUILanguage";

// A log-file name, compared in any letter case, that sends each log line to the program log
// instead of the collected queue.
constexpr char kInternalLog[] = "@INTERNALLOG";
// A certificate name carrying this marker is a regular expression; GetCertificateName removes the
// marker before the name is used.
constexpr char kRegExprMarker[] = "@RE:";
// Stands for the installation's key-store password; exactly so, letter case included.
constexpr char kDefaultKeyStorePassword[] = "@DEFAULT";
// Each masked span, whatever its length, becomes exactly these five characters.
constexpr std::string_view kSecretMask = "*****";

// Parameters whose values are secrets, alone or as the key of a setting or service override ("DaDiz.Pin");
// besides these, every name that contains "password" (such as "Proxy.Password").
constexpr std::array<std::string_view, 2> kSecretNames{kPin, kOtpRS};

// A case-insensitive prefix test; a text shorter than the prefix never matches.
bool StartsWithText(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// Only the part after the last dot is compared with the listed names, while the whole name is
// searched for "password". For example "DaDiz.Pin" matches through its key "Pin", and
// "Proxy.Password" matches through the search.
bool IsSecretName(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    const std::string_view key = dot == std::string_view::npos ? name : name.substr(dot + 1);
    return std::any_of(kSecretNames.begin(), kSecretNames.end(),
                       [key](std::string_view secret) { return SameText(key, secret); }) ||
           FindText(name, "password") != std::string_view::npos;
}

// Only space and tab count as blanks; AddPrefixedLogLine has already turned each carriage return
// into a space before masking.
bool IsBlankChar(char c) {
    return c == ' ' || c == '\t';
}

// A parameter name as it stands in a text: "Pin", "Proxy.Password".
bool IsNameChar(char c) {
    return IsIdentChar(c) || c == '.';
}

// Where a value that is not the parameter's own ends in a text.
bool EndsUnknownValue(char c) {
    return IsBlankChar(c) || c == ',' || c == ';';
}

// The whole text must be one int. A single leading "+" is allowed, but "+-5" is refused because
// from_chars would accept the "-5" after it. For example "+7" gives 7 and "-3" gives -3, while "",
// " 3", "12a" and a value beyond int give nothing.
std::optional<int> ParseDecimal(std::string_view text) {
    int value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') {
        ++first;
        if (first != last && *first == '-') {
            return std::nullopt;
        }
    }
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The first place where "dd-dd-dddd-dd-dd-dd" stands in the text, as its six numbers.
std::optional<std::array<int, 6>> FindSigningTimeGroups(std::string_view text) {
    // The digit counts of day, month, year, hour, minute and second.
    static constexpr std::array<int, 6> kWidths{2, 2, 4, 2, 2, 2};
    // Each start position is tried in turn and the first complete match wins, so text around the
    // pattern is ignored. For example "at 05-03-2024-14-30-00Z" gives {5, 3, 2024, 14, 30, 0}. The
    // ranges of the numbers are checked later, by GetSigningTime.
    for (std::size_t start = 0; start < text.size(); ++start) {
        std::array<int, 6> groups{};
        std::size_t pos = start;
        bool matched = true;
        for (std::size_t group = 0; group < kWidths.size() && matched; ++group) {
            if (group > 0) {
                matched = pos < text.size() && text[pos] == '-';
                ++pos;
            }
            for (int digit = 0; digit < kWidths[group] && matched; ++digit, ++pos) {
                matched = pos < text.size() && IsDigit(text[pos]);
                if (matched) {
                    groups[group] = groups[group] * 10 + (text[pos] - '0');
                }
            }
        }
        if (matched) {
            return groups;
        }
    }
    return std::nullopt;
}

} // namespace

// Compared in any letter case; GetReaderName answers an empty reader name for this value.
bool IsMemoryValue(std::string_view text) {
    return SameText(text, "MEMORY");
}

// ---- TParams

TParams::~TParams() {
    // Clear wipes every value before the list is freed.
    Clear();
}

// Finds the first line whose name matches in any letter case. On a miss, the default-constructed
// result is returned as it is.
TSettingParam TParams::Find(std::string_view name) const {
    TSettingParam result;
    const std::lock_guard lock(mutex_);
    const auto it =
        std::find_if(lines_.begin(), lines_.end(), [name](const Line& line) { return SameText(line.Name, name); });
    if (it != lines_.end()) {
        result.NotFound = false;
        result.Value = it->Value;
    }
    return result;
}

// An empty value removes the line, and a new name with an empty value adds nothing. So a stored
// value is never empty.
void TParams::SetValue(std::string_view name, std::string_view value) {
    const std::lock_guard lock(mutex_);
    const auto it =
        std::find_if(lines_.begin(), lines_.end(), [name](const Line& line) { return SameText(line.Name, name); });
    if (it == lines_.end()) {
        if (!value.empty()) {
            // Filled in its node, so that no copy of the value is left elsewhere.
            Line& line = lines_.emplace_back();
            line.Name = name;
            line.Value = value;
        }
        return;
    }
    // Wiped before it is overwritten or erased, so that no freed buffer keeps the old secret.
    WipeString(it->Value);
    if (value.empty()) {
        lines_.erase(it);
    } else {
        it->Value = value;
    }
}

int TParams::Count() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(lines_.size());
}

void TParams::Clear() {
    const std::lock_guard lock(mutex_);
    for (auto& line : lines_) {
        WipeString(line.Value);
    }
    lines_.clear();
}

// ---- TParamsEx

TSettingParam TParamsEx::GetSettingParam(std::string_view section, std::string_view key) const {
    std::string name(section);
    name.append(".").append(key);
    return Find(name);
}

// A parent device session is used only for a child session whose data module is available.
// Otherwise nullptr makes every device getter fall back to its own parameter.
const IOpenDeviceSession* TParamsEx::ParentDeviceSession() const {
    if (!Session() || !Session()->IsChild() || !DataModuleAvailable()) {
        return nullptr;
    }
    const auto parent = Session()->Parent();
    return parent ? parent->GetDM().GetDeviceSession() : nullptr;
}

// The default answers both a missing parameter and one that is not a whole decimal int.
int TParamsEx::IntegerParam(std::string_view name, int defaultValue) const {
    return ParseDecimal(Value(name)).value_or(defaultValue);
}

std::string TParamsEx::GetLogFileName() const {
    return Value(kLogFileName);
}

// The parent's reader name goes through the same rules as the own one. "MEMORY" gives an empty
// name, and "WINSTORAGE" or "FILESYSTEM" (any letter case) give the matching pseudo-device name,
// from the session or from a temporary one when there is none.
std::string TParamsEx::GetReaderName() const {
    const auto* device = ParentDeviceSession();
    std::string name = device ? device->ReaderName() : Value(kReaderName);
    if (IsMemoryValue(name)) {
        return {};
    }
    using DeviceName = std::string (*)(TQoMemorySession&);
    static constexpr std::pair<std::string_view, DeviceName> kPseudoDevices[] = {
        {"WINSTORAGE", GetWinStorageDeviceName},
        {"FILESYSTEM", GetFileSystemDeviceName},
    };
    for (const auto& [value, deviceName] : kPseudoDevices) {
        if (SameText(name, value)) {
            const TSessionOrTemporary session(Session());
            return deviceName(*session);
        }
    }
    return name;
}

std::string TParamsEx::GetPin() const {
    const auto* device = ParentDeviceSession();
    return device ? device->Pin() : Value(kPin);
}

// True when the name starts with "@RE:" in any letter case; GetCertificateName removes the marker,
// e.g. "@RE:^CN=.*" gives "^CN=.*".
bool TParamsEx::GetCertificateNameIsRegExpr() const {
    const auto* device = ParentDeviceSession();
    return StartsWithText(device ? device->ChosenCertificateName() : Value(kCertificateName), kRegExprMarker);
}

std::string TParamsEx::GetCertificateName() const {
    const auto* device = ParentDeviceSession();
    std::string name = device ? device->ChosenCertificateName() : Value(kCertificateName);
    const auto marker = FindText(name, kRegExprMarker);
    if (marker != std::string::npos) {
        name.erase(marker, std::char_traits<char>::length(kRegExprMarker));
    }
    return name;
}

// The local-storage and remote-service getters use the parent only when its device session has
// that storage or that service; otherwise the own parameter answers.
std::string TParamsEx::GetLocalStorageFileName() const {
    const auto* device = ParentDeviceSession();
    return device && device->HasLocalStorage() ? device->LocalStorageLocation() : Value(kLocalStorageFileName);
}

std::string TParamsEx::GetLocalStoragePassword() const {
    const auto* device = ParentDeviceSession();
    return device && device->HasLocalStorage() ? device->LocalStoragePassword() : Value(kLocalStoragePassword);
}

std::string TParamsEx::GetUsernameRS() const {
    const auto* device = ParentDeviceSession();
    return device && device->HasHSMService() ? device->HSMUsername() : Value(kUsernameRS);
}

std::string TParamsEx::GetPasswordRS() const {
    const auto* device = ParentDeviceSession();
    return device && device->HasHSMService() ? device->HSMPassword() : Value(kPasswordRS);
}

std::string TParamsEx::GetOtpRS() const {
    const auto* device = ParentDeviceSession();
    return device && device->HasHSMService() ? device->HSMOtp() : Value(kOtpRS);
}

std::string TParamsEx::GetUrlTSA() const {
    return UnescapeToUtf8(Value(kUrlTSA));
}

std::string TParamsEx::GetUsernameTSA() const {
    return Value(kUsernameTSA);
}
std::string TParamsEx::GetPasswordTSA() const {
    return Value(kPasswordTSA);
}
std::string TParamsEx::GetCMSCustomSignedData() const {
    return Value(kCMSCustomSignedData);
}
std::string TParamsEx::GetBiometricDataSignerCertFile() const {
    return Value(kBiometricDataSignerCertFile);
}
std::string TParamsEx::GetBiometricDataPdfSignerCertFile() const {
    return Value(kBiometricDataPdfSignerCertFile);
}

// Only "@DEFAULT" exactly, letter case included, stands for the installation's password; it
// becomes empty when the installation holds none.
std::string TParamsEx::GetBiometricDataPdfSignerCertPassword() const {
    std::string password = Value(kBiometricDataPdfSignerCertPassword);
    if (password != kDefaultKeyStorePassword) {
        return password;
    }
    // Without a configured password there is none to give.
    return ReadInstallationValue(kInstallationKeyStorePassword).value_or(std::string());
}

bool TParamsEx::GetShowErrorMessage() const {
    return Find(kShowErrorMessage).IsTrue();
}
bool TParamsEx::GetShowQuestionMessage() const {
    return Find(kShowQuestionMessage).IsTrue();
}
bool TParamsEx::GetBiometricData() const {
    return Find(kBiometricData).IsTrue();
}
bool TParamsEx::GetBiometricDataInternalPdfSignerCert() const {
    return Find(kBiometricDataInternalPdfSignerCert).IsTrue();
}
bool TParamsEx::GetBiometricDataPdfSignerCertAllowedForDigitalSignature() const {
    return Find(kBiometricDataPdfSignerCertAllowedForDigitalSignature).IsTrue();
}
bool TParamsEx::GetBiometricSignatureTimestampNotAllowUserCancel() const {
    return Find(kBiometricSignatureTimestampNotAllowUserCancel).IsTrue();
}
bool TParamsEx::GetWinCertStorageAccessReadOnly() const {
    return Find(kWinCertStorageAccessReadOnly).IsTrue();
}
// True only for "LOCALMACHINE" in any letter case; a missing or other value gives false.
bool TParamsEx::GetWinCertStorageAccessType() const {
    return SameText(Value(kWinCertStorageAccessType), "LOCALMACHINE");
}

int TParamsEx::GetReaderIndex() const {
    const auto* device = ParentDeviceSession();
    return device ? device->DeviceReaderIndex() : IntegerParam(kReaderIndex, 0);
}

int TParamsEx::GetCertificateIndex() const {
    return IntegerParam(kCertificateIndex, 0);
}
// A default of -1 marks these parameters as not given.
int TParamsEx::GetOtpRSId() const {
    return IntegerParam(kOtpRSId, -1);
}
int TParamsEx::GetBiometricDataCanvasAreaWidth() const {
    return IntegerParam(kBiometricDataCanvasAreaWidth, -1);
}
int TParamsEx::GetBiometricDataCanvasAreaHeight() const {
    return IntegerParam(kBiometricDataCanvasAreaHeight, -1);
}

// No "dd-dd-dddd-dd-dd-dd" group anywhere gives nothing. A group whose numbers form no local time,
// such as "31-02-2024-10-00-00", throws QOException.
std::optional<std::chrono::local_seconds> TParamsEx::GetSigningTime() const {
    const std::string value = Value(kSigningTime);
    const auto groups = FindSigningTimeGroups(value);
    if (!groups) {
        return std::nullopt;
    }
    const auto [day, month, year, hour, minute, second] = *groups;
    const auto time = LocalDateTimeFromParts(year, month, day, hour, minute, second);
    if (!time) {
        throw QOException("Data di firma non valida: " + value);
    }
    return time;
}

// A code given in the parameter decides; otherwise the settings' language does.
int TParamsEx::GetExternalDeviceUILanguage() const {
    return GetDeviceTextLanguage(Session(), Value(kExternalDeviceUILanguage));
}

bool TParamsEx::HasLogFileName() const {
    return !GetLogFileName().empty();
}

void TParamsEx::SetReaderName(std::string_view value) {
    SetValue(kReaderName, value);
}
void TParamsEx::SetPin(std::string_view value) {
    SetValue(kPin, value);
}
void TParamsEx::SetBiometricDataPdfSignerCertFile(std::string_view value) {
    SetValue(kBiometricDataPdfSignerCertFile, value);
}
// A negative size removes the parameter, so its getter answers -1 again.
void TParamsEx::SetBiometricDataCanvasAreaWidth(int value) {
    SetValue(kBiometricDataCanvasAreaWidth, value < 0 ? std::string() : std::to_string(value));
}
void TParamsEx::SetBiometricDataCanvasAreaHeight(int value) {
    SetValue(kBiometricDataCanvasAreaHeight, value < 0 ? std::string() : std::to_string(value));
}

bool TParamsEx::IsCanvasAreaUnset() const {
    return GetBiometricDataCanvasAreaWidth() == 0 || GetBiometricDataCanvasAreaHeight() == 0;
}

// The results by case: either size negative gives false, and either size 0 gives true with nothing
// changed. Without a session or a fitter the answer is false. When the fitter answers false, the
// answer is true with both sizes unchanged.
bool TParamsEx::FitCanvasArea() {
    int width = GetBiometricDataCanvasAreaWidth();
    int height = GetBiometricDataCanvasAreaHeight();
    if (width < 0 || height < 0) {
        return false;
    }
    if (width == 0 || height == 0) {
        return true;
    }
    // Fitting needs the session's tablet model; without it the area cannot be checked, so nothing is forwarded.
    const auto& fitter = GetCanvasAreaFitter();
    if (!Session() || !fitter) {
        return false;
    }
    // When the fitter answers true, width and height are stored as they stand after the call. The
    // result is true only if both are still above 0.
    if (!fitter(*Session(), width, height)) {
        return true;
    }
    SetBiometricDataCanvasAreaWidth(width);
    SetBiometricDataCanvasAreaHeight(height);
    return width > 0 && height > 0;
}

void TParamsEx::MaskSecrets(std::string& text) const {
    // A secret is masked where it stands as the value of its parameter: the parameter's name (any letter case),
    // "=" or ":" with blanks around allowed, then the value. Text elsewhere in the line is left alone, however
    // much it looks like a secret. Whatever stands there is masked up to the next blank, "," or ";", and the
    // parameter's own value further when it runs on (a password may hold blanks), so no part of it shows.
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    // Each "=" or ":" is tried as the separator between a parameter name and its value.
    for (std::size_t sep = text.find_first_of("=:"); sep != std::string::npos;
         sep = text.find_first_of("=:", sep + 1)) {
        std::size_t nameEnd = sep;
        while (nameEnd > 0 && IsBlankChar(text[nameEnd - 1])) {
            --nameEnd;
        }
        // Walks back over blanks and then name characters, e.g. in "x Pin = 1234, y" the name is
        // "Pin" and the value "1234".
        std::size_t nameStart = nameEnd;
        while (nameStart > 0 && IsNameChar(text[nameStart - 1])) {
            --nameStart;
        }
        const std::string_view name(text.data() + nameStart, nameEnd - nameStart);
        if (name.empty() || !IsSecretName(name)) {
            continue;
        }
        std::size_t start = sep + 1;
        while (start < text.size() && IsBlankChar(text[start])) {
            ++start;
        }
        std::size_t end = start;
        while (end < text.size() && !EndsUnknownValue(text[end])) {
            ++end;
        }
        // A list, whose nodes never move, so that wiping the values at the end leaves no copy behind.
        std::list<std::string> values = ValuesOfSecret(name);
        for (std::string& value : values) {
            // A known value that runs past the first blank, "," or ";" widens the span. For
            // example, with password "a b" the text "Password=a b;" is masked as far as "b" rather
            // than only "a".
            if (!value.empty() && text.compare(start, value.size(), value) == 0) {
                end = std::max(end, start + value.size());
            }
            WipeString(value);
        }
        if (end > start) {
            spans.emplace_back(start, end);
            // The scan resumes after the masked span, so a "=" or ":" inside a secret is never
            // read as a new parameter.
            sep = end - 1;
        }
    }
    if (spans.empty()) {
        return;
    }
    // Built in a buffer of its final size and the old text wiped, so no unmasked copy is freed.
    std::size_t maskedSize = text.size();
    for (const auto& [start, end] : spans) {
        maskedSize = maskedSize - (end - start) + kSecretMask.size();
    }
    std::string masked;
    masked.reserve(maskedSize);
    std::size_t from = 0;
    for (const auto& [start, end] : spans) {
        masked.append(text, from, start - from).append(kSecretMask);
        from = end;
    }
    masked.append(text, from);
    WipeString(text);
    text.swap(masked);
}

// Lists the raw parameter value and, for a name equal to one in the table, the getter's answer as
// well. A dotted name such as "DaDiz.Pin" equals none of them, so only its own value is listed.
std::list<std::string> TParamsEx::ValuesOfSecret(std::string_view name) const {
    // The getters also answer what a child session borrows from its parent's device session, and the
    // installation's key-store password behind "@DEFAULT".
    using Getter = std::string (TParamsEx::*)() const;
    static constexpr std::array<std::pair<std::string_view, Getter>, 5> kGetters{{
        {kPin, &TParamsEx::GetPin},
        {kPasswordRS, &TParamsEx::GetPasswordRS},
        {kOtpRS, &TParamsEx::GetOtpRS},
        {kLocalStoragePassword, &TParamsEx::GetLocalStoragePassword},
        {kBiometricDataPdfSignerCertPassword, &TParamsEx::GetBiometricDataPdfSignerCertPassword},
    }};
    std::list<std::string> values;
    values.push_back(Value(name));
    for (const auto& [getterName, getter] : kGetters) {
        if (SameText(name, getterName)) {
            values.push_back((this->*getter)());
        }
    }
    return values;
}

// Each carriage return, or carriage return and line feed, becomes one space; a lone line feed
// stays.
void TParamsEx::AddPrefixedLogLine(std::string_view prefix, std::string_view text) {
    std::string line;
    line.reserve(prefix.size() + text.size());
    line.append(prefix);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            line.push_back(' ');
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            line.push_back(text[i]);
        }
    }
    MaskSecrets(line);
    if (SameText(GetLogFileName(), kInternalLog)) {
        WriteLogLine(line);
        return;
    }
    // The queue holds at most kMaxCollectedLogLines lines; when full, the oldest line is dropped
    // before the new one is added.
    if (logLines_.size() == kMaxCollectedLogLines) {
        logLines_.pop_front();
    }
    logLines_.push_back(CurrentLogTimeStamp() + " - " + line);
}

} // namespace qo
