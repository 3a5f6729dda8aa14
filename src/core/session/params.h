#pragma once

#include "core/settings/setting_param.h"

#include <chrono>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qo {

class TQoMemorySession;
class IOpenDeviceSession;

// True when the text is "MEMORY" in any letter case.
bool IsMemoryValue(std::string_view text);

// A list of name and value pairs. Names are matched without regard to letter case and the first line of a
// name counts. Every value is wiped from memory when it is replaced, removed or freed, since the list carries
// PINs and passwords. The list is locked, since the settings read their overrides from it on the folder
// dialog's stay-on-top thread as well; every answer is a copy.
class TParams {
public:
    explicit TParams(TQoMemorySession* session = nullptr) : session_(session) {}
    virtual ~TParams();
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    // The session the parameters belong to; it outlives them.
    TQoMemorySession* Session() const { return session_; }

    TSettingParam Find(std::string_view name) const;
    // The value of a parameter; empty when absent.
    std::string Value(std::string_view name) const { return Find(name).Value; }
    // Sets a parameter; the empty text removes it.
    void SetValue(std::string_view name, std::string_view value);
    void Clear();
    int Count() const;

private:
    struct Line {
        std::string Name;
        std::string Value;
    };

    TQoMemorySession* session_;
    mutable std::mutex mutex_;
    // A list, so that no value is ever moved into new memory and its old copy left unwiped.
    std::list<Line> lines_;
};

// The session's parameters: setting overrides (section "." key), host values, silent mode and the session log.
class TParamsEx : public TParams, public ISettingParamSource {
public:
    explicit TParamsEx(TQoMemorySession* session = nullptr) : TParams(session) {}

    // The parameter section + "." + key, the lookup behind every setting override.
    TSettingParam GetSettingParam(std::string_view section, std::string_view key) const override;

    std::string GetLogFileName() const;
    std::string GetReaderName() const;
    std::string GetPin() const;
    std::string GetCertificateName() const;
    std::string GetLocalStorageFileName() const;
    std::string GetLocalStoragePassword() const;
    std::string GetUsernameRS() const;
    std::string GetPasswordRS() const;
    std::string GetOtpRS() const;
    std::string GetUrlTSA() const;
    std::string GetUsernameTSA() const;
    std::string GetPasswordTSA() const;
    std::string GetCMSCustomSignedData() const;
    std::string GetBiometricDataSignerCertFile() const;
    std::string GetBiometricDataPdfSignerCertFile() const;
    std::string GetBiometricDataPdfSignerCertPassword() const;

    bool GetShowErrorMessage() const;
    bool GetShowQuestionMessage() const;
    bool GetBiometricData() const;
    bool GetBiometricDataInternalPdfSignerCert() const;
    bool GetBiometricDataPdfSignerCertAllowedForDigitalSignature() const;
    bool GetBiometricSignatureTimestampNotAllowUserCancel() const;
    bool GetWinCertStorageAccessReadOnly() const;
    // True when "WinCertStorageAccessType" is "LOCALMACHINE" in any letter case.
    bool GetWinCertStorageAccessType() const;

    int GetReaderIndex() const;
    int GetCertificateIndex() const;
    int GetOtpRSId() const;
    int GetBiometricDataCanvasAreaWidth() const;
    int GetBiometricDataCanvasAreaHeight() const;

    // The fixed signing time: day, month, year, hour, minute and second as "dd-mm-yyyy-hh-nn-ss" anywhere in
    // the value; nothing when there is no such text. Groups that form no valid date or time raise QOException.
    std::optional<std::chrono::local_seconds> GetSigningTime() const;

    // The device-text language of "ExternalDeviceUILanguage" (see GetDeviceTextLanguage).
    int GetExternalDeviceUILanguage() const;

    bool GetCertificateNameIsRegExpr() const;
    // Silent mode: "LogFileName" is set.
    bool HasLogFileName() const;

    void SetReaderName(std::string_view value);
    void SetPin(std::string_view value);
    void SetBiometricDataPdfSignerCertFile(std::string_view value);
    // A negative size removes the parameter.
    void SetBiometricDataCanvasAreaWidth(int value);
    void SetBiometricDataCanvasAreaHeight(int value);

    // True when the canvas width or height reads 0.
    bool IsCanvasAreaUnset() const;
    // Fits the canvas area to the session's signature area; true when pen data may be forwarded at this size.
    bool FitCanvasArea();

    // The session log. Line breaks become blanks; with "LogFileName" of "@INTERNALLOG" the line goes to the
    // program log, otherwise it is collected with its time. Secret parameter values never reach either.
    void AddLogLine(std::string_view text) { AddPrefixedLogLine({}, text); }
    void LogInfo(std::string_view text) { AddPrefixedLogLine("INFO : ", text); }
    void LogError(std::string_view text) { AddPrefixedLogLine("ERRORE : ", text); }
    void LogWarning(std::string_view text) { AddPrefixedLogLine("ATTENZIONE : ", text); }
    // The collected lines, for the session's host: the last kMaxCollectedLogLines of them, so that a
    // long-running host that never reads them does not grow without end.
    const std::deque<std::string>& LogLines() const { return logLines_; }
    static constexpr std::size_t kMaxCollectedLogLines = 2000;

private:
    // The parent's open device session when the parameters belong to a child session whose parent has one.
    const IOpenDeviceSession* ParentDeviceSession() const;
    int IntegerParam(std::string_view name, int defaultValue) const;
    void AddPrefixedLogLine(std::string_view prefix, std::string_view text);
    // Replaces the value of every secret parameter that the text names by a mask.
    void MaskSecrets(std::string& text) const;
    // What a secret parameter of that name holds: its list value and what its getter answers.
    std::list<std::string> ValuesOfSecret(std::string_view name) const;

    std::deque<std::string> logLines_;
};

} // namespace qo
