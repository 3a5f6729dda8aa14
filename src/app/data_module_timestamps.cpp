/*
 * Obtains time-stamp tokens for signatures. TimestampSignature, the callback that SignCms
 * installs, works out a service configuration, which is either cached or asked for through
 * GetTimestampConfig. GetTSPClient then picks a client: the local-clock client for the @LOCALCLOCK
 * address, otherwise the WinInet or HTTPS client, depending on a setting. Each client is given the
 * signature hash algorithm, and the network clients also get the credentials and the address.
 */
#include "app/data_module.h"

#include "common/program_log.h"
#include "common/scope_exit.h"
#include "common/text_utils.h"
#include "common/url.h"
#include "core/messages/message_layer.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "services/timestamps/timestamp_config.h"

namespace qo {

namespace {

constexpr int kTimestampRefusedCode = 11;

// Credentials of a time-stamp service travel in the clear over plain http: said in the log, never shown.
void WarnOfPlainCredentials(const TTimestampConfig& config) {
    if (!config.User.empty() && StartsText("http:", config.Url)) {
        WriteLogLine("TDM.GetTSPClient : warning: the time-stamp credentials go unencrypted to " +
                     MaskUrlPassword(config.Url));
    }
}

} // namespace

TTSPClient& TDM::GetTSPClient(const TTimestampConfig& config) {
    TSettingOptions& settings = session_.GetSettingOptions();
    const EVP_MD* hash = EVP_get_digestbynid(settings.GetSignatureHashAlgorithmId());
    // The local client takes no credentials, so the warning and the credential set-up are skipped
    // for it.
    if (SameText(config.Url, "@LOCALCLOCK")) {
        TLocalTSPClient& local = GetLocalTSPClient();
        local.HashAlgorithm = hash;
        return local;
    }
    WarnOfPlainCredentials(config);
    // The shared client objects are reconfigured on every call. The returned reference reflects
    // the last configuration passed.
    if (settings.GetEXPERT_HTTP_WININET_MODE()) {
        SetWininetCredentials(config.User, config.Password);
        WinInetTSPClient->URL = config.Url;
        WinInetTSPClient->HashAlgorithm = hash;
        return *WinInetTSPClient;
    }
    SetHttpsCredentials(config.User, config.Password);
    HTTPSTSPClient->URL = config.Url;
    HTTPSTSPClient->HashAlgorithm = hash;
    settings.ConfigureHTTPSClient(*httpsClient_, config.Url);
    return *HTTPSTSPClient;
}

TLocalTSPClient& TDM::GetLocalTSPClient() {
    if (!LocalTSPClient) {
        // Created on first use from the local TSA certificate. If loading that certificate throws,
        // no client is kept and the next call tries again.
        LocalTSPClient = std::make_unique<TLocalTSPClient>(GetLocalTsaCertificate());
    }
    return *LocalTSPClient;
}

TBytes TDM::TimestampSignature(std::span<const std::uint8_t> signatureValue) {
    // Works on a copy of the cached configuration, which the ScopeExit wipes on every exit.
    TTimestampConfig config = TimestampConfig;
    const ScopeExit wipe([&config] { ClearTimestampConfig(config); });
    const TTimestampCreditEnquiry credit = [this](const std::string& url, const std::string& user,
                                                  const std::string& password, TTimestampEnquiry& answer) {
        GetTimestampCredit(url, user, password, false, answer);
    };
    if (!GetTimestampConfig(session_, config, AskTimestampPersist, TimestampPersist, credit)) {
        WriteLogLine("TDM.SignCms : no time-stamp service, the signature goes without a time-stamp");
        return {};
    }
    // The configuration is cached for the next signature only when persistence was chosen.
    // Otherwise the cache is cleared, so earlier credentials are not reused.
    if (TimestampPersist) {
        TimestampConfig = config;
    } else {
        ClearTimestampConfig(TimestampConfig);
    }
    TTSPClient& client = GetTSPClient(config);
    try {
        return client.TimestampToken(signatureValue);
    } catch (const ETimestampError& error) {
        // Only the unauthorized code is absorbed; every other time-stamp error propagates to
        // SignCms.
        if (error.ErrorCode() != kTspErrorUnauthorized) {
            throw;
        }
        // The service refused the credentials, or the account has no time-stamps left: said, and the
        // signature goes on without one (the report keeps it from being written).
        ShowErrorByCode(&session_, kTimestampRefusedCode, {});
        return {};
    }
}

} // namespace qo
