#include "services/transport/http_client.h"

#include "support/loopback_server.h"
#include "support/raw_answer_server.h"
#include "support/settings_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

namespace qo {
namespace {

using test::LoopbackServer;
using test::ScriptedAnswer;
using test::TestTlsIdentities;
using ::testing::HasSubstr;

// A client that records the server certificates it is told of.
struct RecordingClient {
    THttpClient client;
    std::vector<std::pair<std::string, bool>> seen;

    RecordingClient() {
        client.OnCertificateValidate = [this](X509* certificate, bool valid) {
            seen.emplace_back(test::CertificateSha1(certificate), valid);
        };
    }
    THttpResponse Collect(const std::string& address, std::ostream& body) {
        THttpRequest request(address, test::kTestAnswerLimit, test::kTestDeadlineMs);
        request.CollectPeerCertificate = true;
        return client.Execute(request, body);
    }
};

TEST(HttpClientTest, HeaderLinesSplitAtTheFirstColon) {
    const struct {
        const char* line;
        const char* name;
        const char* value;
    } cases[] = {
        {"Content-Type: text/plain", "Content-Type", "text/plain"},
        {"X-Time:  12:30:00", "X-Time", "12:30:00"},
        {"X-Empty:", "X-Empty", ""},
        {"NoColon", "NoColon", ""},
        {"X-Tab:\tvalue ", "X-Tab", "value "},
    };
    for (const auto& c : cases) {
        THttpHeaders headers;
        headers.AddLine(c.line);
        ASSERT_EQ(headers.Size(), 1u) << c.line;
        EXPECT_EQ(headers[0].Name, c.name) << c.line;
        EXPECT_EQ(headers[0].Value, c.value) << c.line;
    }
    THttpHeaders headers;
    headers.AddLine("content-type: a");
    headers.AddLine("Content-Type: b");
    EXPECT_EQ(headers.Find("CONTENT-TYPE"), "a");
    EXPECT_EQ(headers.Find("Missing"), std::nullopt);
}

TEST(HttpClientTest, TrustedServerAnswersAndItsOwnCertificateIsCollectedOnEveryFetch) {
    test::SettingsEnvironment environment;
    test::SharedTlsIdentities().TrustTestCa();
    LoopbackServer server(test::SharedTlsIdentities().Server);
    server.Answer("/file", ScriptedAnswer(200, "payload", {{"X-Reply", " spaced: value"}}));

    RecordingClient recording;
    for (const std::string& address : {server.Url("/file"), server.LocalhostUrl("/file")}) {
        std::ostringstream body;
        const THttpResponse response = recording.Collect(address, body);
        EXPECT_EQ(response.Status, 200);
        EXPECT_EQ(response.StatusText, "OK");
        EXPECT_EQ(body.str(), "payload");
        EXPECT_EQ(response.Headers.Find("X-Reply"), "spaced: value");
    }
    const std::string expected = test::CertificateSha1(test::SharedTlsIdentities().Server.certificate.get());
    ASSERT_EQ(recording.seen.size(), 2u);
    for (const auto& [sha1, valid] : recording.seen) {
        EXPECT_EQ(sha1, expected);
        EXPECT_TRUE(valid);
    }
}

TEST(HttpClientTest, UntrustedOrWrongHostServersFailWithTheirCertificateCollected) {
    test::SettingsEnvironment environment;
    test::SharedTlsIdentities().TrustTestCa();
    const struct {
        const char* name;
        const test::TestIdentity& identity;
        bool chainValid;
    } cases[] = {
        {"untrusted chain", test::SharedTlsIdentities().Untrusted, false},
        {"wrong host", test::SharedTlsIdentities().WrongHost, true},
    };
    for (const auto& c : cases) {
        LoopbackServer server(c.identity);
        server.Answer("/", ScriptedAnswer(200, "secret"));
        RecordingClient recording;
        std::ostringstream body;
        EXPECT_THROW(recording.Collect(server.Url("/"), body), THttpError) << c.name;
        EXPECT_EQ(body.str(), "") << c.name;
        EXPECT_TRUE(server.Requests().empty()) << c.name;
        ASSERT_EQ(recording.seen.size(), 1u) << c.name;
        EXPECT_EQ(recording.seen[0].first, test::CertificateSha1(c.identity.certificate.get())) << c.name;
        EXPECT_EQ(recording.seen[0].second, c.chainValid) << c.name;
    }
}

TEST(HttpClientTest, WithoutTheTrustedCaFileTheTestCaIsNotTrusted) {
    test::SettingsEnvironment environment;
    LoopbackServer server(test::SharedTlsIdentities().Server);
    THttpClient client;
    std::ostringstream body;
    try {
        client.Execute(THttpRequest(server.Url("/"), test::kTestAnswerLimit, test::kTestDeadlineMs), body);
        FAIL() << "an unknown CA was trusted";
    } catch (const THttpError& error) {
        EXPECT_THAT(error.Reason(), HasSubstr("certificate"));
    }
}

TEST(HttpClientTest, PeerCheckRefusesBeforeTheRequestIsSent) {
    test::SettingsEnvironment environment;
    test::SharedTlsIdentities().TrustTestCa();
    LoopbackServer server(test::SharedTlsIdentities().Server);
    server.Answer("/", ScriptedAnswer(200, "ok"));
    THttpClient client;
    for (const bool accept : {false, true}) {
        THttpRequest request(server.Url("/"), test::kTestAnswerLimit, test::kTestDeadlineMs);
        std::string checked;
        request.PeerCheck = [&](X509* certificate) {
            checked = test::CertificateSha1(certificate);
            return accept;
        };
        std::ostringstream body;
        if (accept) {
            EXPECT_EQ(client.Execute(request, body).Status, 200);
        } else {
            EXPECT_THROW(client.Execute(request, body), THttpError);
            EXPECT_TRUE(server.Requests().empty());
        }
        EXPECT_EQ(checked, test::CertificateSha1(test::SharedTlsIdentities().Server.certificate.get()));
    }
}

TEST(HttpClientTest, StatusesRedirectionsAndRefusal) {
    test::SettingsEnvironment environment;
    LoopbackServer server;
    for (const int status : {200, 399, 400, 500}) {
        server.Answer("/" + std::to_string(status), ScriptedAnswer(status, "body " + std::to_string(status)));
    }
    server.Answer("/moved", ScriptedAnswer::Redirect(server.Url("/200")));
    THttpClient client;
    client.FollowRedirects = true;
    for (const int status : {200, 399, 400, 500}) {
        std::ostringstream body;
        EXPECT_EQ(client
                      .Execute(THttpRequest(server.Url("/" + std::to_string(status)), test::kTestAnswerLimit,
                                            test::kTestDeadlineMs),
                               body)
                      .Status,
                  status);
        EXPECT_EQ(body.str(), "body " + std::to_string(status));
    }
    std::ostringstream redirected;
    const THttpResponse response =
        client.Execute(THttpRequest(server.Url("/moved"), test::kTestAnswerLimit, test::kTestDeadlineMs), redirected);
    EXPECT_EQ(response.Status, 200);
    EXPECT_EQ(redirected.str(), "body 200");

    // A POST is never redirected: the 302 is the answer.
    THttpRequest post(server.Url("/moved"), test::kTestAnswerLimit, test::kTestDeadlineMs);
    post.Method = THttpMethod::Post;
    post.Body = "data";
    std::ostringstream postBody;
    EXPECT_EQ(client.Execute(post, postBody).Status, 302);
    EXPECT_EQ(server.Requests().back().Body, "data");
}

TEST(HttpClientTest, ARedirectionNeverLeavesTls) {
    test::SettingsEnvironment environment;
    test::SharedTlsIdentities().TrustTestCa();
    LoopbackServer secure(test::SharedTlsIdentities().Server);
    LoopbackServer plain;
    plain.Answer("/landing", ScriptedAnswer(200, "in the clear"));
    secure.Answer("/landing", ScriptedAnswer(200, "secure"));
    secure.Answer("/down", ScriptedAnswer::Redirect(plain.Url("/landing")));
    secure.Answer("/across", ScriptedAnswer::Redirect(secure.Url("/landing")));
    plain.Answer("/up", ScriptedAnswer::Redirect(secure.Url("/landing")));
    THttpClient client;
    client.FollowRedirects = true;
    client.UserName = "user";
    client.Password = "secret";
    std::ostringstream body;
    EXPECT_THROW(client.Execute(THttpRequest(secure.Url("/down"), test::kTestAnswerLimit, test::kTestDeadlineMs), body),
                 THttpError);
    EXPECT_TRUE(plain.Requests().empty());
    EXPECT_EQ(body.str(), "");

    std::ostringstream followed;
    EXPECT_EQ(
        client.Execute(THttpRequest(secure.Url("/across"), test::kTestAnswerLimit, test::kTestDeadlineMs), followed)
            .Status,
        200);
    EXPECT_EQ(
        client.Execute(THttpRequest(plain.Url("/up"), test::kTestAnswerLimit, test::kTestDeadlineMs), followed).Status,
        200);
    EXPECT_EQ(followed.str(), "securesecure");
}

TEST(HttpClientTest, AnAnswerBeyondItsLimitAndARequestPastItsDeadlineEnd) {
    test::SettingsEnvironment environment;
    LoopbackServer server;
    server.Answer("/endless", ScriptedAnswer::Endless("head", 'x'));
    server.Answer("/trickle", ScriptedAnswer::Trickled(std::chrono::milliseconds(50), std::string(2000, 't')));
    server.Answer("/small", ScriptedAnswer(200, std::string(1000, 's')));
    THttpClient client;
    THttpRequest request(server.Url("/small"), 1000, test::kTestDeadlineMs);
    std::ostringstream small;
    EXPECT_EQ(client.Execute(request, small).Status, 200);
    EXPECT_EQ(small.str().size(), 1000u);

    // The request fails of that kind; the answer is what it wrote of the body.
    const auto failedAs = [&](THttpFailure kind) {
        std::ostringstream body;
        try {
            client.Execute(request, body);
            ADD_FAILURE() << request.Address << " was answered";
        } catch (const THttpError& error) {
            EXPECT_EQ(error.Kind(), kind) << error.Reason();
        }
        return body.str();
    };

    // A limit of 0 is no unbounded mode: it takes no byte of an answer.
    request.MaxAnswerBytes = 0;
    EXPECT_EQ(failedAs(THttpFailure::AnswerTooLarge), "");

    request.MaxAnswerBytes = 1 << 20;
    request.Address = server.Url("/endless");
    std::ostringstream endless;
    try {
        client.Execute(request, endless);
        FAIL();
    } catch (const THttpError& error) {
        EXPECT_EQ(error.Kind(), THttpFailure::AnswerTooLarge);
        EXPECT_THAT(error.Reason(), HasSubstr("larger than 1048576 bytes"));
    }
    EXPECT_LE(endless.str().size(), request.MaxAnswerBytes);

    // Bytes keep coming (the idle watchdog never fires); the deadline ends the request all the same.
    request.MaxAnswerBytes = test::kTestAnswerLimit;
    request.Deadline = 500;
    request.Address = server.Url("/trickle");
    client.Timeouts.Receive = 400;
    EXPECT_LT(failedAs(THttpFailure::TimedOut).size(), 2000u);

    // A deadline of 0 is no unbounded mode either: the request ends before it starts.
    request.Deadline = 0;
    EXPECT_EQ(failedAs(THttpFailure::TimedOut), "");
}

// An answer that libcurl refuses came from a server all the same: it is an invalid answer, not a failed connection.
// A first line that is no status line has no status code to read.
TEST(HttpClientTest, AnAnswerThatLibcurlRefusesIsAnInvalidAnswer) {
    test::SettingsEnvironment environment;
    std::string endlessHeaders = "HTTP/1.1 200 OK\r\n";
    for (int line = 0; endlessHeaders.size() < 400 * 1024; ++line) {
        endlessHeaders += "X-Filler-" + std::to_string(line) + ": " + std::string(100, 'h') + "\r\n";
    }
    const struct {
        const char* name;
        std::string answer;
    } cases[] = {
        {"endless headers", endlessHeaders + "\r\nok"},
        {"a header line past libcurl's limit",
         "HTTP/1.1 200 OK\r\nX-Long: " + std::string(200 * 1024, 'h') + "\r\n\r\nok"},
        {"a redirection loop", "HTTP/1.1 302 Found\r\nLocation: /\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"a length that is no number", "HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\nok"},
        {"a chunk without its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nok\r\n0\r\n\r\n"},
        {"an empty status line", "\r\nContent-Length: 2\r\n\r\nok"},
    };
    THttpClient client;
    client.FollowRedirects = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RawAnswerServer server(c.answer);
        std::ostringstream body;
        try {
            client.Execute(THttpRequest(server.Url(), test::kTestAnswerLimit, test::kTestDeadlineMs), body);
            ADD_FAILURE() << "taken as an answer";
        } catch (const THttpError& error) {
            EXPECT_EQ(error.Kind(), THttpFailure::InvalidAnswer) << error.Reason();
            EXPECT_EQ(error.Text(ltEnglish), TransportText(TTransportText::InvalidAnswer, ltEnglish));
        }
    }
}

TEST(HttpClientTest, RefusedAndDroppedAnswersFailWithoutThePasswordInTheText) {
    test::SettingsEnvironment environment;
    int closedPort = 0;
    {
        LoopbackServer gone;
        closedPort = gone.Port();
    }
    LoopbackServer server;
    server.Answer("/drop", ScriptedAnswer::Dropped());
    THttpClient client;
    client.UserName = "user";
    client.Password = "127.0.0.1"; // a password that the texts of a refusal would show
    for (const std::string& address : {"http://127.0.0.1:" + std::to_string(closedPort) + "/", server.Url("/drop")}) {
        std::ostringstream body;
        try {
            client.Execute(THttpRequest(address, test::kTestAnswerLimit, test::kTestDeadlineMs), body);
            ADD_FAILURE() << address << " counted as an answer";
        } catch (const THttpError& error) {
            EXPECT_THAT(error.what(), ::testing::Not(HasSubstr("127.0.0.1"))) << address;
            EXPECT_THAT(error.Reason(), ::testing::Not(HasSubstr("127.0.0.1"))) << address;
        }
    }
}

TEST(HttpClientTest, CredentialsReachTheServerButNeverAnotherHost) {
    test::SettingsEnvironment environment;
    LoopbackServer server;
    LoopbackServer other;
    other.Answer("/landing", ScriptedAnswer(200, "other"));
    server.Answer("/", ScriptedAnswer(200, "ok"));
    // Same address, another host name: credentials stay behind.
    server.Answer("/away", ScriptedAnswer::Redirect(other.LocalhostUrl("/landing")));

    THttpClient client;
    client.FollowRedirects = true;
    client.ExtraHeaders.Add("Authorization", "Basic c2VjcmV0");
    client.UserName = "user";
    client.Password = "pass:word";
    std::ostringstream body;
    client.Execute(THttpRequest(server.Url("/"), test::kTestAnswerLimit, test::kTestDeadlineMs), body);
    EXPECT_EQ(server.Requests().back().Header("Authorization"), "Basic c2VjcmV0");
    client.ExtraHeaders.Clear();
    client.Execute(THttpRequest(server.Url("/"), test::kTestAnswerLimit, test::kTestDeadlineMs), body);
    EXPECT_EQ(server.Requests().back().Header("Authorization"), "Basic dXNlcjpwYXNzOndvcmQ=");

    client.Execute(THttpRequest(server.Url("/away"), test::kTestAnswerLimit, test::kTestDeadlineMs), body);
    ASSERT_EQ(other.Requests().size(), 1u);
    EXPECT_EQ(other.Requests()[0].Header("Authorization"), std::nullopt);

    client.UserName.clear();
    client.Execute(THttpRequest(server.Url("/"), test::kTestAnswerLimit, test::kTestDeadlineMs), body);
    EXPECT_EQ(server.Requests().back().Header("Authorization"), std::nullopt);
}

TEST(HttpClientTest, ReceiveTimeOutEndsASilentServerWait) {
    test::SettingsEnvironment environment;
    LoopbackServer server;
    server.Answer("/silent", ScriptedAnswer::Delayed(std::chrono::seconds(30), "late"));
    THttpClient client;
    client.Timeouts.Receive = 300;
    std::ostringstream body;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(
        client.Execute(THttpRequest(server.Url("/silent"), test::kTestAnswerLimit, test::kTestDeadlineMs), body),
        THttpError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
}

} // namespace
} // namespace qo
