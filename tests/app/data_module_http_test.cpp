/*
 * Tests TDM's HTTP calls against local TLS servers, a raw-answer server and a test proxy, in both
 * client modes chosen by the Expert/HttpWininetMode setting. HttpGET, DownloadToStream and
 * FetchServiceCertificates are checked for status reporting, when message 18 is shown, credentials
 * and headers, writing at the stream's position, size and time bounds, and proxy use. Outcomes are
 * read from the recorded dialogs, the program log, the servers' records and the returned
 * certificate stores. The last test checks the certificate stores and client time-outs set up when
 * the data module is created.
 */
#include "app/data_module.h"

#include "common/scope_exit.h"
#include "core/session/lang_manager.h"
#include "core/settings/setting_options.h"
#include "support/loopback_server.h"
#include "support/raw_answer_server.h"
#include "support/resident_growth.h"
#include "support/session_environment.h"
#include "support/test_proxy.h"

#include "common/embedded_resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

namespace qo {
namespace {

using test::LoopbackServer;
using test::ScriptedAnswer;
using ::testing::HasSubstr;
using ::testing::Not;

class DataModuleHttpTest : public ::testing::Test {
protected:
    // Trusts the test CA, so that the loopback TLS servers are accepted.
    DataModuleHttpTest() { test::SharedTlsIdentities().TrustTestCa(); }

    TDM& DataModule() { return GetTDM(environment_.Session()); }
    // Chooses between the WinInet client and the HTTPS client for the calls that follow.
    void WinInetMode(bool on) { environment_.Session().GetSettingOptions().WriteBool("Expert", "HttpWininetMode", on); }

    test::SessionEnvironment environment_;
};

TEST_F(DataModuleHttpTest, StatusesDecideSuccessAndOnlyLoudFailuresShowMessage18) {
    LoopbackServer server(test::SharedTlsIdentities().Server);
    for (const int status : {200, 399, 400, 500}) {
        server.Answer("/" + std::to_string(status), ScriptedAnswer(status, "body"));
    }
    // The redirect is followed, so it reports the target's status, 200.
    server.Answer("/moved", ScriptedAnswer::Redirect(server.Url("/200")));
    int closedPort = 0;
    {
        LoopbackServer gone;
        closedPort = gone.Port();
    }
    // A status line without a readable code is an answer whose status text is no number: 9999.
    test::RawAnswerServer unreadable("HTTP/1.1 abc OK\r\nContent-Length: 2\r\n\r\nok");
    const struct {
        std::string address;
        int status;
        bool success;
    } cases[] = {
        {server.Url("/200"), 200, true},  {server.Url("/moved"), 200, true},
        {server.Url("/399"), 399, true},  {server.Url("/400"), 400, false},
        {server.Url("/500"), 500, false}, {"https://127.0.0.1:" + std::to_string(closedPort) + "/", 0, false},
        {unreadable.Url(), 9999, false},
    };
    // Every case runs in each client mode, both silent and loud.
    for (const auto [wininet, silent] : {std::pair{false, true}, {false, false}, {true, true}, {true, false}}) {
        WinInetMode(wininet);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.address + (wininet ? " WinInet" : " HTTPS") + (silent ? " silent" : " loud"));
            // Counted before the call, so only this call's dialogs are measured.
            const std::size_t shownBefore = environment_.Ui().MsgDialogs.size();
            std::stringstream stream;
            int status = -1;
            EXPECT_EQ(DataModule().HttpGET(c.address, stream, "", "", status, silent, nullptr, false,
                                           test::kTestAnswerLimit, test::kTestDeadlineMs),
                      c.success);
            EXPECT_EQ(status, c.status);
            const std::size_t shown = environment_.Ui().MsgDialogs.size() - shownBefore;
            // Exactly one dialog for a loud failure, none otherwise.
            EXPECT_EQ(shown, !silent && !c.success ? 1u : 0u);
            if (shown == 1) {
                EXPECT_THAT(environment_.Ui().MsgDialogs.back().Text, HasSubstr("Errore di connessione http : "));
                // A connection failure has no status to report, so HTTP_RESULT is only checked
                // when there is one.
                if (c.status != 0) {
                    EXPECT_THAT(environment_.Ui().MsgDialogs.back().Text,
                                HasSubstr("HTTP_RESULT=" + std::to_string(c.status)));
                }
            }
        }
    }
    const std::string log = environment_.ProgramLog();
    EXPECT_THAT(log, HasSubstr(" - GetResult=400\n"));
    EXPECT_THAT(log, HasSubstr(" - GetResult=9999\n"));
    EXPECT_THAT(log, HasSubstr(" - HttpGET(https://127.0.0.1:" + std::to_string(closedPort) + "/) : "));
}

// Message 18 tells a transport failure in the session's language, the transport's words as the message's own.
TEST_F(DataModuleHttpTest, AFailureIsToldInTheSessionsLanguage) {
    LoopbackServer server(test::SharedTlsIdentities().Server);
    // A 2000-byte body against the limit of 1000 passed below, so the call fails on size.
    server.Answer("/big", ScriptedAnswer(200, std::string(2000, 'b')));
    const std::pair<TLanguageType, const char*> cases[] = {
        {ltItalian, "Errore di connessione http : La risposta del servizio supera la dimensione consentita (0)"},
        {ltEnglish, "Http connection error : The service's answer exceeds the allowed size (0)"},
    };
    StartUpShellExtCommands(); // the language manager keeps the product-wide choice
    // The shutdown runs even when an ASSERT ends the test early.
    const ScopeExit shutDown([] { ShutDownShellExtCommands(); });
    for (const auto& [language, text] : cases) {
        SCOPED_TRACE(text);
        environment_.Session().GetSettingOptions().SetGENERAL_LANGUAGE(language);
        std::stringstream stream;
        int status = -1;
        EXPECT_FALSE(DataModule().HttpGET(server.Url("/big"), stream, "", "", status, false, nullptr, false, 1000,
                                          test::kTestDeadlineMs));
        ASSERT_FALSE(environment_.Ui().MsgDialogs.empty());
        EXPECT_EQ(environment_.Ui().MsgDialogs.back().Text, text);
    }
}

TEST_F(DataModuleHttpTest, BodyGoesAtTheStreamPositionAndTheStreamIsRewound) {
    LoopbackServer server(test::SharedTlsIdentities().Server);
    server.Answer("/file", ScriptedAnswer(200, "payload"));
    std::stringstream stream;
    // The body must be written after this existing text, and the stream rewound so reading starts
    // from its beginning.
    stream << "head:";
    EXPECT_TRUE(
        DataModule().DownloadToStream(server.Url("/file"), stream, test::kTestAnswerLimit, test::kTestDeadlineMs));
    std::string all;
    std::getline(stream, all);
    EXPECT_EQ(all, "head:payload");
}

TEST_F(DataModuleHttpTest, CredentialsAndHeadersInBothClients) {
    LoopbackServer server(test::SharedTlsIdentities().Server);
    // A header value that itself contains ": " must come back whole.
    server.Answer("/", ScriptedAnswer(200, "ok", {{"X-Reply", "a: b"}}));
    for (const bool wininet : {false, true}) {
        SCOPED_TRACE(wininet ? "WinInet" : "HTTPS");
        WinInetMode(wininet);
        // An empty user name must send no Authorization header at all.
        for (const std::string user : {"user", ""}) {
            std::stringstream stream;
            int status = 0;
            THttpHeaders headers;
            EXPECT_TRUE(DataModule().HttpGET(server.Url("/"), stream, user, "pass", status, true, &headers, false,
                                             test::kTestAnswerLimit, test::kTestDeadlineMs));
            EXPECT_EQ(headers.Find("X-Reply"), "a: b");
            EXPECT_EQ(server.Requests().back().Header("Authorization"),
                      user.empty() ? std::nullopt : std::optional<std::string>("Basic dXNlcjpwYXNz"));
        }
    }
    // The encoded credentials never reach the log.
    EXPECT_THAT(environment_.ProgramLog(), Not(HasSubstr("dXNlcjpwYXNz")));
}

TEST_F(DataModuleHttpTest, FetchServiceCertificatesCollectsTheServersOwnCertificate) {
    LoopbackServer trusted(test::SharedTlsIdentities().Server);
    trusted.Answer("/", ScriptedAnswer(200, "ok"));
    LoopbackServer untrusted(test::SharedTlsIdentities().Untrusted);
    LoopbackServer plain;
    plain.Answer("/", ScriptedAnswer(200, "ok"));
    const struct {
        std::string address;
        bool failed;
        int status;
        X509* collected;
    } cases[] = {
        {trusted.Url("/"), false, 200, test::SharedTlsIdentities().Server.certificate.get()},
        {trusted.Url("/"), false, 200, test::SharedTlsIdentities().Server.certificate.get()},
        {untrusted.Url("/"), true, 0, test::SharedTlsIdentities().Untrusted.certificate.get()},
        {plain.Url("/"), false, 200, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // Starts as the opposite of the expected value, so the check proves the call wrote it.
        bool failed = !c.failed;
        int status = -1;
        const TQOMemoryCertificateStore& store = DataModule().FetchServiceCertificates(c.address, failed, status);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(status, c.status);
        // Collecting is switched off again after each fetch.
        EXPECT_FALSE(DataModule().CollectPeerCertificates());
        ASSERT_EQ(store.Count(), c.collected ? 1u : 0u);
        if (c.collected) {
            EXPECT_EQ(test::CertificateSha1(store.Certificate(0).Handle()), test::CertificateSha1(c.collected));
        }
    }
    EXPECT_TRUE(environment_.Ui().MsgDialogs.empty());
}

// The check of the service's certificates needs the status only: the answer is dropped as it arrives and read up
// to its bound, and the whole request ends at its deadline however steadily the service trickles. The server's own
// certificate is collected all the same.
TEST_F(DataModuleHttpTest, TheServiceCheckIsBoundedInSizeAndTime) {
    LoopbackServer server(test::SharedTlsIdentities().Server);
    // A 300 MiB answer, far beyond the 1 MiB bound named in the log line below.
    server.Answer("/huge", ScriptedAnswer::Filled(std::size_t{300} << 20, 'x'));
    // A byte every 20 ms: the socket time-outs never fire, and the whole answer would take two seconds.
    server.Answer("/trickle", ScriptedAnswer::Trickled(std::chrono::milliseconds(20), std::string(100, 't')));
    const struct {
        const char* path;
        int deadline;
        const char* logged;
    } cases[] = {
        // The deadline of a credit enquiry, so that only the size can end the request.
        {"/huge", kTimestampDeadlineMs, "The answer is larger than 1048576 bytes"},
        {"/trickle", 300, "Time-out: the request did not end within 300 ms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case sets its own deadline before the fetch.
        DataModule().RequestDeadline = c.deadline;
        bool failed = false;
        int status = -1;
        std::size_t collected = 0;
        const std::size_t growth = test::PeakResidentGrowth(
            [&] { collected = DataModule().FetchServiceCertificates(server.Url(c.path), failed, status).Count(); });
        EXPECT_TRUE(failed);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(collected, 1u);
        // Peak memory grows by less than 64 MiB, so the huge answer was dropped and never held
        // whole.
        EXPECT_LT(growth, std::size_t{64} << 20);
        EXPECT_THAT(environment_.ProgramLog(), HasSubstr(c.logged));
    }
}

// Every download ends, however its server holds it and in both client modes: a server that says nothing or trickles
// ends at the low-speed limit (made one second here), one that trickles faster than that at the request's deadline.
TEST_F(DataModuleHttpTest, EveryDownloadEnds) {
    LoopbackServer server(test::SharedTlsIdentities().Server);
    server.Answer("/silent", ScriptedAnswer::Delayed(std::chrono::seconds(30), "late"));
    // A byte every 200 ms: the whole answer would take 20 s.
    server.Answer("/trickle", ScriptedAnswer::Trickled(std::chrono::milliseconds(200), std::string(100, 't')));
    const struct {
        const char* path;
        THttpLowSpeed lowSpeed;
        int deadline;
        const char* logged;
    } cases[] = {
        {"/silent", {1024, 1}, test::kTestDeadlineMs, "Operation too slow"},
        {"/trickle", {1024, 1}, test::kTestDeadlineMs, "Operation too slow"},
        {"/trickle", kDownloadLowSpeed, 500, "Time-out: the request did not end within 500 ms"},
    };
    for (const bool wininet : {false, true}) {
        WinInetMode(wininet);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.path) + (wininet ? " WinInet" : " HTTPS") + " " + c.logged);
            DataModule().DownloadLowSpeed = c.lowSpeed;
            std::stringstream stream;
            const auto started = std::chrono::steady_clock::now();
            EXPECT_FALSE(DataModule().DownloadToStream(server.Url(c.path), stream, test::kTestAnswerLimit, c.deadline));
            // Both ways of ending must come well within five seconds.
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
            const std::string log = environment_.ProgramLog();
            // The last client failure in the log belongs to this download.
            const std::size_t failure = log.rfind("THttpClient : ");
            ASSERT_NE(failure, std::string::npos);
            EXPECT_THAT(log.substr(failure), HasSubstr(c.logged));
        }
    }
    // Downloads fail silently, showing no dialog.
    EXPECT_TRUE(environment_.Ui().MsgDialogs.empty());
}

TEST_F(DataModuleHttpTest, WinInetModeUsesTheSystemProxyButAForcedCallBypassesIt) {
    test::TestProxy proxy;
    // The proxy is given through the environment. no_proxy is cleared so the loopback address is
    // not exempted.
    setenv("https_proxy", proxy.Url().c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    LoopbackServer server(test::SharedTlsIdentities().Server);
    server.Answer("/", ScriptedAnswer(200, "ok"));
    WinInetMode(true);

    std::stringstream stream;
    EXPECT_TRUE(DataModule().DownloadToStream(server.Url("/"), stream, test::kTestAnswerLimit, test::kTestDeadlineMs));
    EXPECT_EQ(proxy.Forwarded().size(), 1u);

    bool failed = true;
    int status = 0;
    // The certificate fetch bypasses the proxy: its forwarded count stays at one.
    EXPECT_EQ(DataModule().FetchServiceCertificates(server.Url("/"), failed, status).Count(), 1u);
    EXPECT_FALSE(failed);
    EXPECT_EQ(proxy.Forwarded().size(), 1u);

    // The HTTPS client never reads the environment.
    WinInetMode(false);
    EXPECT_TRUE(DataModule().DownloadToStream(server.Url("/"), stream, test::kTestAnswerLimit, test::kTestDeadlineMs));
    // The proxy has still seen only the first download's request.
    EXPECT_EQ(proxy.Requests().size(), 1u);
    // Removed, so later tests are not routed through the proxy.
    unsetenv("https_proxy");
}

TEST_F(DataModuleHttpTest, CreationFillsTheStoresAndTheWinInetTimeOuts) {
    // Written before the data module is first reached in this test, so that its creation reads the
    // value.
    environment_.Session().GetSettingOptions().WriteInteger("Http", "SocketTimeout", 1500);
    TDM& dataModule = DataModule();
    const struct {
        const TQOMemoryCertificateStore& store;
        std::vector<const char*> resources;
    } cases[] = {
        {dataModule.PkiCAStore(), {"CAPKI_CERT", "CAPKI_CERT_TEST", "BRS_ISSUER_CERT_TEST"}},
        {dataModule.QualifiedTestStore(), {"FIRMA_QUALIFICATA_TEST_CERT"}},
        {dataModule.CACertStore(), {"CA_CERT"}},
    };
    for (const auto& c : cases) {
        // Each store holds exactly the listed resources, in the same order.
        ASSERT_EQ(c.store.Count(), c.resources.size());
        for (std::size_t i = 0; i < c.resources.size(); ++i) {
            TX509Certificate expected;
            ASSERT_EQ(expected.LoadFromBufferAuto(GetResource(c.resources[i]), ""), 0) << c.resources[i];
            EXPECT_EQ(X509_cmp(c.store.Certificate(i).Handle(), expected.Handle()), 0) << c.resources[i];
        }
    }
    EXPECT_THROW(GetResource("NO_SUCH_RESOURCE"), QOException);
    // The WinInet client takes the setting for all three time-outs, while the HTTPS client keeps
    // the default ones.
    EXPECT_EQ(dataModule.WinInetClient().Timeouts, (THttpTimeouts{1500, 1500, 1500}));
    EXPECT_TRUE(dataModule.WinInetClient().UseSystemProxy);
    EXPECT_EQ(dataModule.HTTPSClient().Timeouts, THttpTimeouts());
}

} // namespace
} // namespace qo
