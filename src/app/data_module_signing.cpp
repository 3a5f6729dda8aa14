#include "app/data_module.h"

#include "common/byte_array.h"
#include "common/cms_signing.h"
#include "common/local_time.h"
#include "common/qo_exception.h"
#include "core/messages/progress.h"
#include "core/session/params.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"

#include <chrono>
#include <istream>
#include <ostream>

namespace qo {

namespace {

// The session's fixed signing time, given in local time, as UTC; else now.
std::chrono::sys_seconds SigningTime(TQoMemorySession& session) {
    const std::optional<std::chrono::local_seconds> fixed = session.ParamsEx().GetSigningTime();
    return fixed ? LocalTimeToUtc(*fixed) : std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

} // namespace

bool TDM::SignCms(std::ostream& output, std::istream& input, bool withTimestamp, const TX509Certificate* certificate) {
    if (withTimestamp) {
        throw QOException("La firma con marca temporale non è disponibile in questo programma");
    }
    if (!certificate || certificate->IsEmpty()) {
        throw QOException("Nessun certificato indicato per la firma");
    }
    if (!certificate->PrivateKeyExists()) {
        throw QOException("Il certificato non ha una chiave privata con cui firmare");
    }
    const TBytes content = StreamToBytes(input);
    ShowProgress(&session_, Lang().Text("IDS_25"));
    const EVP_MD* digest = EVP_get_digestbynid(session_.GetSettingOptions().GetSignatureHashAlgorithmId());
    const TBytes message =
        SignCmsContent(content, *certificate, certificate->PrivateKey(), SigningTime(session_), digest);
    if (MessageCount() != 0) {
        return false;
    }
    BytesToStream(message, output);
    return true;
}

} // namespace qo
