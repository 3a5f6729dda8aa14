/*
 * Decides a session's time-stamp authority address and credentials from command parameters, stored
 * settings or a dialog. GetTimestampConfig tries its cases in a fixed order: the local clock named
 * in either source, an unattended logged run, an answer already marked persistent, settings marked
 * to skip the dialog, and last the dialog. Passwords copied into and out of the dialog are wiped
 * once they are no longer needed.
 */
#include "services/timestamps/timestamp_config.h"

#include "common/program_log.h"
#include "common/secure_wipe.h"
#include "common/text_utils.h"
#include "core/messages/message_layer.h"
#include "core/messages/ui_port.h"
#include "core/session/params.h"
#include "core/session/session.h"
#include "core/session/session_language.h"
#include "core/settings/setting_options.h"
#include "core/texts/translation_catalogue.h"

namespace qo {

namespace {

constexpr std::string_view kLocalClock = "@LOCALCLOCK";

// The three values of the parameters (when UrlTSA is set) or of the settings.
void TakeKnownValues(TQoMemorySession& session, TTimestampConfig& config) {
    // All three values come from the same source, never mixed: when UrlTSA is set, the parameter
    // user and password are taken even if empty.
    const TParamsEx& params = session.ParamsEx();
    ClearTimestampConfig(config);
    if (!params.GetUrlTSA().empty()) {
        config = {params.GetUrlTSA(), params.GetUsernameTSA(), params.GetPasswordTSA()};
    } else {
        const TSettingOptions& settings = session.GetSettingOptions();
        config = {settings.GetTIMESTAMP_URL_TSA(), settings.GetTIMESTAMP_USERNAME_TSA(),
                  settings.GetTIMESTAMP_PASSWORD_TSA()};
    }
}

// A config that already has a user pre-fills the dialog; otherwise the known values do. The copy
// and the request password are wiped after the dialog, and the answer's password is wiped on every
// return by its wiper.
bool AskTimestampDialog(TQoMemorySession& session, TTimestampConfig& config, bool askPersist, bool& persist,
                        const TTimestampCreditEnquiry& creditEnquiry) {
    TimestampDialogRequest request;
    request.Session = &session;
    request.AskPersist = askPersist;
    request.CancelAllowed = !session.ParamsEx().GetBiometricSignatureTimestampNotAllowUserCancel();
    TTimestampConfig prefill;
    if (!config.User.empty()) {
        prefill = config;
    } else {
        TakeKnownValues(session, prefill);
    }
    request.Url = prefill.Url;
    request.User = prefill.User;
    request.Password = prefill.Password;
    ClearTimestampConfig(prefill);
    request.CountTimestamps = [&session, creditEnquiry](const std::string& url, const std::string& user,
                                                        const std::string& password) {
        ShowTimestampCredit(session, url, user, password, creditEnquiry);
    };
    IUiPort* port = GetUiPort();
    TimestampDialogAnswer answer;
    if (port) {
        answer = port->ShowTimestampDialog(request);
    } else {
        LogNoUiPort("ShowTimestampDialog");
    }
    WipeString(request.Password);
    const TStringWiper wipeAnswer(answer.Password);
    if (answer.ModalResult != mrOk) {
        return false;
    }
    TSettingOptions& settings = session.GetSettingOptions();
    // With NoTimestampParams the answer is stored in the settings, so a later call takes it at the
    // settings check without showing the dialog.
    settings.SetTIMESTAMP_NO_PARAMS(answer.NoTimestampParams);
    if (answer.NoTimestampParams) {
        settings.SetTIMESTAMP_URL_TSA(answer.Url);
        settings.SetTIMESTAMP_USERNAME_TSA(answer.User);
        settings.SetTIMESTAMP_PASSWORD_TSA(answer.Password);
    }
    ClearTimestampConfig(config);
    config = {answer.Url, answer.User, answer.Password};
    // Without a persist question the answer always counts as persistent.
    persist = askPersist ? answer.PersistValue : true;
    return true;
}

} // namespace

bool GetTimestampConfig(TQoMemorySession& session, TTimestampConfig& config, bool askPersist, bool& persist,
                        const TTimestampCreditEnquiry& creditEnquiry) {
    TParamsEx& params = session.ParamsEx();
    const TSettingOptions& settings = session.GetSettingOptions();
    const std::string settingUrl = settings.GetTIMESTAMP_URL_TSA();
    const std::string parameterUrl = params.GetUrlTSA();
    // Only Url is set, the parameter preferred; user and password are left as they are.
    if (SameText(settingUrl, kLocalClock) || SameText(parameterUrl, kLocalClock)) {
        config.Url = parameterUrl.empty() ? settingUrl : parameterUrl;
        return true;
    }
    // A run with a log file and no biometric data shows no dialog: a missing URL is logged and
    // fails, and otherwise the known values are used.
    if (params.HasLogFileName() && !params.GetBiometricData()) {
        if (parameterUrl.empty() && settingUrl.empty()) {
            params.AddLogLine("Url della TSA per le marche temporali mancante.");
            return false;
        }
        TakeKnownValues(session, config);
        return true;
    }
    // An earlier persistent answer is kept in config unchanged.
    if (persist) {
        return true;
    }
    const std::string knownUrl = parameterUrl.empty() ? settingUrl : parameterUrl;
    if (settings.GetTIMESTAMP_NO_PARAMS() && !knownUrl.empty()) {
        TakeKnownValues(session, config);
        return true;
    }
    return AskTimestampDialog(session, config, askPersist, persist, creditEnquiry);
}

// The enquiry fills credit when one is given. Without an account name a generic catalogue text is
// shown instead; biometric data forces either message.
void ShowTimestampCredit(TQoMemorySession& session, const std::string& url, const std::string& user,
                         const std::string& password, const TTimestampCreditEnquiry& creditEnquiry) {
    TTimestampEnquiry credit;
    if (creditEnquiry) {
        creditEnquiry(url, user, password, credit);
    }
    const bool force = session.ParamsEx().GetBiometricData();
    if (!credit.Name.empty()) {
        ShowTimestampInfo(&session, credit, force);
        return;
    }
    Translator texts("TformTimestamp");
    SetLanguageFromSession(session, texts);
    ShowInformation(&session, std::string(texts.Text("IDS_0")), force);
}

} // namespace qo
