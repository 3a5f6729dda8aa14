/*
 * Implements the session's data module. The constructor loads the embedded certificates into their
 * stores, sets up two HTTP clients (the HTTPS one, configured by the settings at each call, and
 * one over the system proxy), puts a time-stamp client over each, and registers the CRL retriever
 * last. HttpGET is the one path of every GET: HttpGETStatus, HttpGETWithHeaders and
 * DownloadToStream narrow its arguments, and the CRL retriever downloads through DownloadToStream.
 * FetchServiceCertificates turns collecting on for one status check, during which the HTTPS
 * client's validate hook keeps the server's certificates in peerCertificates_.
 */
#include "app/data_module.h"

#include "common/byte_array.h"
#include "common/embedded_resources.h"
#include "common/program_log.h"
#include "common/qo_exception.h"
#include "common/scope_exit.h"
#include "common/url.h"
#include "core/messages/message_layer.h"
#include "core/session/session.h"
#include "core/session/session_language.h"
#include "core/settings/setting_options.h"
#include "services/transport/http_authorization.h"
#include "services/transport/http_status.h"
#include "services/transport/transport_texts.h"

#include <istream>
#include <streambuf>

namespace qo {

namespace {

void AddEmbeddedCertificate(TQOMemoryCertificateStore& store, std::string_view name) {
    TX509Certificate certificate;
    // Any nonzero answer of the loader is a failure, and it raises, so a data module never exists
    // with a store that lacks one of its certificates.
    if (certificate.LoadFromBufferAuto(GetResource(name), "") != 0) {
        throw QOException("Il certificato incorporato " + std::string(name) + " non è leggibile");
    }
    store.Add(certificate, false);
}

// A body that nobody reads: whatever is written is dropped as it comes.
class TDroppedBody : public std::iostream {
public:
    TDroppedBody() : std::iostream(&buffer_) {}

private:
    struct Buffer : std::streambuf {
        // Answering not_eof and the full count tells the stream that every write succeeded, so it
        // never sets badbit while the body is discarded.
        int_type overflow(int_type c) override { return traits_type::not_eof(c); }
        std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
    };
    Buffer buffer_;
};

} // namespace

TDM::TDM(TQoMemorySession& session)
    : session_(session), lang_(kDataModuleTable), httpsClient_(std::make_unique<THttpClient>()) {
    // The client is owned by this data module, so the captured this lives as long as the hook can
    // be called.
    httpsClient_->OnCertificateValidate = [this](X509* certificate, bool valid) {
        CertificateValidate(certificate, valid);
    };
    httpsClient_->FollowRedirects = AcceptRedirection();
    collectPeerCertificates_ = false;
    AddEmbeddedCertificate(pkiCAStore_, "CAPKI_CERT");
    AddEmbeddedCertificate(pkiCAStore_, "CAPKI_CERT_TEST");
    AddEmbeddedCertificate(pkiCAStore_, "BRS_ISSUER_CERT_TEST");
    AddEmbeddedCertificate(qualifiedTestStore_, "FIRMA_QUALIFICATA_TEST_CERT");
    AddEmbeddedCertificate(caCertStore_, "CA_CERT");

    // The creation handler.
    ApplyLanguage();
    winInetClient_ = std::make_unique<THttpClient>();
    winInetClient_->UseSystemProxy = true;
    winInetClient_->FollowRedirects = true;
    const int socketTimeout = session_.GetSettingOptions().GetHTTP_SOCKET_TIMEOUT();
    // A setting of 0 keeps the client's own timeouts; any other value is applied to all three of
    // them.
    if (socketTimeout != 0) {
        winInetClient_->Timeouts = THttpTimeouts{socketTimeout, socketTimeout, socketTimeout};
    }
    WinInetTSPClient = std::make_unique<TWininetHTTPTSPClient>();
    WinInetTSPClient->HTTPClient = winInetClient_.get();
    HTTPSTSPClient = std::make_unique<TWininetHTTPTSPClient>();
    HTTPSTSPClient->HTTPClient = httpsClient_.get();
    // Last: nothing after it can fail, so the destructor always unregisters what was registered.
    RegisterCRLRetriever();
}

bool TDM::HttpGET(const std::string& address, std::iostream& stream, const std::string& user,
                  const std::string& password, int& status, bool silent, THttpHeaders* headers, bool force,
                  std::size_t maxAnswerBytes, int deadline) {
    bool success = false;
    // Set before anything can fail, so a failure before an answer reports and logs "(0)".
    status = 0; // nothing came back until an answer says otherwise
    try {
        // force always takes the HTTPS client, whatever the WinInet setting says.
        const bool wininet = session_.GetSettingOptions().GetEXPERT_HTTP_WININET_MODE() && !force;
        THttpClient& client = wininet ? *winInetClient_ : *httpsClient_;
        if (wininet) {
            SetWininetCredentials(user, password);
        } else {
            // The HTTPS client is shared by every GET, so the settings reconfigure it for each
            // address.
            session_.GetSettingOptions().ConfigureHTTPSClient(client, address);
            SetHttpsCredentials(user, password);
        }
        THttpRequest request(address, maxAnswerBytes, deadline);
        // Only the HTTPS client has the validate hook, so only its requests can collect peer
        // certificates.
        request.CollectPeerCertificate = !wininet && collectPeerCertificates_;
        request.LowSpeed = DownloadLowSpeed;
        THttpResponse response = ExecuteReadingAnyStatus(client, request, stream);
        status = response.Status;
        RewindStream(stream);
        // A status of 400 or more fails, for example 404; a 302 counts as success.
        success = status < 400;
        if (headers) {
            *headers = std::move(response.Headers);
        }
        if (!silent && !success) {
            ShowErrorByCode(&session_, kHttpConnectionErrorCode, HTTPResultText(status));
        }
        WriteLogLine("GetResult=" + std::to_string(status));
    } catch (const std::exception& error) {
        // The status in brackets is whatever was stored before the failure: 0 when no answer came.
        const std::string detail = FailureTextIn(error, lang_.Language()) + " (" + std::to_string(status) + ")";
        if (silent) {
            WriteLogLine("HttpGET(" + MaskUrlPassword(address) + ") : " + detail);
        } else {
            ShowErrorByCode(&session_, kHttpConnectionErrorCode, detail);
        }
    }
    return success;
}

bool TDM::HttpGETStatus(const std::string& address, int& status) {
    TDroppedBody dropped;
    return HttpGET(address, dropped, {}, {}, status, true, nullptr, true, kServiceCheckAnswerLimit, RequestDeadline);
}

bool TDM::HttpGETWithHeaders(const std::string& address, std::iostream& stream, THttpHeaders* headers,
                             std::size_t maxAnswerBytes, int deadline) {
    int status = 0;
    return HttpGET(address, stream, {}, {}, status, true, headers, false, maxAnswerBytes, deadline);
}

bool TDM::DownloadToStream(const std::string& address, std::iostream& stream, std::size_t maxAnswerBytes,
                           int deadline) {
    return HttpGETWithHeaders(address, stream, nullptr, maxAnswerBytes, deadline);
}

const TQOMemoryCertificateStore& TDM::FetchServiceCertificates(const std::string& address, bool& failed, int& status) {
    collectPeerCertificates_ = true;
    // Collecting is turned off again on every way out, so no later GET fills the store.
    const ScopeExit stopCollecting([this] { collectPeerCertificates_ = false; });
    if (!peerCertificates_) {
        peerCertificates_ = std::make_unique<TQOMemoryCertificateStore>();
    }
    // The same store is cleared rather than replaced, so a reference answered by an earlier call
    // stays valid and shows only the latest fetch.
    peerCertificates_->Clear();
    failed = !HttpGETStatus(address, status);
    return *peerCertificates_;
}

void TDM::SetHttpsCredentials(const std::string& user, const std::string& password) {
    // Everything from the previous request is cleared first, so one user's credentials never reach
    // the next request.
    httpsClient_->ExtraHeaders.Clear();
    httpsClient_->UserName.clear();
    httpsClient_->Password.clear();
    if (!user.empty()) {
        httpsClient_->UserName = user;
        httpsClient_->Password = password;
    }
}

void TDM::SetWininetCredentials(const std::string& user, const std::string& password) {
    winInetClient_->ExtraHeaders.Clear();
    if (!user.empty()) {
        // The WinInet client gets its credentials as a basic Authorization header instead of a
        // user name and password.
        winInetClient_->ExtraHeaders.Add("Authorization", MakeBasicAuthorization(user, password));
    }
}

void TDM::CertificateValidate(X509* certificate, bool /*valid*/) {
    if (!collectPeerCertificates_ || !peerCertificates_) {
        return;
    }
    // The certificate gets its own reference, which the X509Ptr then owns and frees, so the
    // reference the caller holds stays untouched.
    X509_up_ref(certificate);
    peerCertificates_->Add(TX509Certificate(X509Ptr(certificate)), false);
}

bool TDM::FolderDialog1Execute(std::string& folder, ISessionForm* owner) {
    IUiPort* port = GetUiPort();
    // Without a UI port, the call logs and answers false, leaving the folder unchanged.
    if (!port) {
        LogNoUiPort("BrowseForFolder");
        return false;
    }
    BrowseForFolderRequest request;
    request.Session = &session_;
    request.Owner = owner;
    request.StatusText = "Selezionare una cartella di destinazione:";
    request.ShouldShow = [this](FolderDialogShowing& showing) {
        FolderDialog1ShouldShow(showing);
    };
    return port->BrowseForFolder(request, folder);
}

void TDM::FolderDialog1ShouldShow(FolderDialogShowing& showing) {
    showing.StayOnTop = true;
    showing.Topmost = true;
    showing.Show = true;
}

TDM::~TDM() {
    // Releases the card as well; the CRL retriever, registered last, is unregistered last.
    CloseSession(true);
    ClearTimestampConfig(TimestampConfig);
    UnregisterCRLRetriever();
}

void TDM::RegisterCRLRetriever() {
    // The factory is created only once, so a second registration reuses it; its lambda calls back
    // into this data module.
    if (!CRLRetrieverFactory) {
        CRLRetrieverFactory = std::make_unique<THTTPCRLRetrieverFactory>(
            [this](const std::string& address, std::iostream& stream, std::size_t maxBytes, int deadline) {
                return DownloadToStream(address, stream, maxBytes, deadline);
            });
    }
    RegisterCRLRetrieverFactory(CRLRetrieverFactory.get());
}

void TDM::UnregisterCRLRetriever() {
    UnregisterCRLRetrieverFactory(CRLRetrieverFactory.get());
}

void TDM::ApplyLanguage() {
    SetLanguageFromSession(session_, lang_);
}

void TDM::SetLastError(int code, const std::string& text) {
    // A cancellation (12) after error 5 keeps error 5; a cancellation that comes first is
    // recorded.
    if (code == kSignatureCancelledCode && lastErrorCode_ != 0) {
        return;
    }
    // Recording an error counts as at least one message, so SignCms sees MessageCount above 0.
    if (messageCount_ == 0) {
        messageCount_ = 1;
    }
    lastErrorCode_ = code;
    // Code 1000 keeps its empty text; any other code with an empty text takes the code's message
    // text.
    lastErrorText_ = text.empty() && code != kReadyTextCode ? GetMessageTextByCode(&session_, code, {}) : text;
}

void TDM::ResetLastError() {
    messageCount_ = 0;
    lastErrorText_.clear();
}

TDM& GetTDM(TQoMemorySession& session) {
    // A data module of any other type raises instead of answering a bad reference.
    auto* dataModule = dynamic_cast<TDM*>(&session.GetDM());
    if (!dataModule) {
        throw QOException("Il modulo dati della sessione non è del tipo atteso");
    }
    return *dataModule;
}

void RegisterDataModule() {
    SetDataModuleFactory([](TQoMemorySession& session) { return std::make_unique<TDM>(session); });
    // The link finds the data module of the session it is given, so each session asks through its
    // own dialog.
    DeviceStorageLinks().AskCertificateFile = [](TQoMemorySession& session) {
        return GetTDM(session).AskCertificateFile();
    };
}

void UnregisterDataModule() {
    // Withdrawn in the reverse order of their registration.
    DeviceStorageLinks().AskCertificateFile = {};
    SetDataModuleFactory({});
}

} // namespace qo
