#include "app/load_url_or_file.h"

#include "app/data_module.h"
#include "common/qo_exception.h"
#include "common/url.h"
#include "core/session/params.h"
#include "core/session/session.h"
#include "support/file_fixtures.h"
#include "support/loopback_server.h"
#include "support/session_environment.h"
#include "support/temp_environment.h"
#include "support/typed_password_addresses.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <vector>

namespace qo {
namespace {

TEST(LoadUrlOrFileTest, AddressesAreDownloadedAndFilesRead) {
    // The server outlives the data module's connection to it.
    test::LoopbackServer server;
    test::SessionEnvironment environment;
    server.Answer("/certificati/firma.p12", test::ScriptedAnswer(200, "scaricato"));
    const test::TempDir folder;
    const std::string file = (folder.Path() / "locale.pem").string();
    test::WriteFileBytes(file, "letto");

    const struct {
        std::string source;
        bool result;
        std::string content;
        std::string name;
    } cases[]{
        {server.Url("/certificati/firma.p12"), true, "prefisso-scaricato", "firma.p12"},
        {server.Url("/mancante.p12"), false, "", "mancante.p12"},
        {file, true, "prefisso-letto", "locale.pem"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        std::stringstream stream;
        stream << "prefisso-";
        std::string name;
        EXPECT_EQ(LoadUrlOrFile(environment.Session(), c.source, stream, &name), c.result);
        EXPECT_EQ(name, c.name);
        if (c.result) {
            EXPECT_EQ(stream.str(), c.content);
            EXPECT_EQ(stream.tellg(), 0) << "the stream is rewound";
        }
    }
    ASSERT_EQ(environment.Ui().MsgDialogs.size(), 1u) << "only the failed download is reported";
    EXPECT_NE(environment.Ui().MsgDialogs[0].Text.find(server.Url("/mancante.p12")), std::string::npos);

    std::stringstream stream;
    EXPECT_THROW(LoadUrlOrFile(environment.Session(), (folder.Path() / "assente.pem").string(), stream), QOException);
}

// A download stops at its bound, counted while it arrives, and fails as any other (message 18); the address in
// the message never shows a password that the download would have sent.
TEST(LoadUrlOrFileTest, ADownloadIsBoundedAndItsAddressMasked) {
    test::LoopbackServer server;
    test::SessionEnvironment environment;
    constexpr std::size_t kBound = 16 * 1024 * 1024;
    server.Answer("/cap.p12", test::ScriptedAnswer(200, std::string(kBound, 'c')));
    server.Answer("/over.p12", test::ScriptedAnswer(200, std::string(kBound + 1, 'o')));
    const std::string hostAndPort = server.Url("").substr(std::string("http://").size());
    const struct {
        std::string source;
        bool result;
        std::string shown; // in the message; empty: none
    } cases[]{
        {server.Url("/cap.p12"), true, ""},
        {server.Url("/over.p12"), false, server.Url("/over.p12")},
        {"http:///user:secret@" + hostAndPort + "/none.p12", false, "http:///user:***@" + hostAndPort + "/none.p12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const std::size_t shownBefore = environment.Ui().MsgDialogs.size();
        std::stringstream stream;
        EXPECT_EQ(LoadUrlOrFile(environment.Session(), c.source, stream), c.result);
        if (c.result) {
            EXPECT_EQ(stream.str().size(), kBound);
            EXPECT_EQ(environment.Ui().MsgDialogs.size(), shownBefore);
        } else {
            ASSERT_EQ(environment.Ui().MsgDialogs.size(), shownBefore + 1);
            const std::string text = environment.Ui().MsgDialogs.back().Text;
            EXPECT_NE(text.find(c.shown), std::string::npos) << text;
            EXPECT_EQ(text.find("secret"), std::string::npos) << text;
        }
    }
    EXPECT_EQ(environment.ProgramLog().find("secret"), std::string::npos);
}

// A source whose server says nothing, or trickles, fails at the download's low-speed limit (made one second here) as
// any other failed download: message 18 with the address.
TEST(LoadUrlOrFileTest, ASilentOrTricklingSourceFails) {
    test::LoopbackServer server;
    test::SessionEnvironment environment;
    server.Answer("/silent.p12", test::ScriptedAnswer::Delayed(std::chrono::seconds(30), "late"));
    server.Answer("/trickle.p12",
                  test::ScriptedAnswer::Trickled(std::chrono::milliseconds(200), std::string(100, 't')));
    GetTDM(environment.Session()).DownloadLowSpeed = {1024, 1};
    for (const std::string& source : {server.Url("/silent.p12"), server.Url("/trickle.p12")}) {
        SCOPED_TRACE(source);
        const auto started = std::chrono::steady_clock::now();
        std::stringstream stream;
        EXPECT_FALSE(LoadUrlOrFile(environment.Session(), source, stream));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        ASSERT_FALSE(environment.Ui().MsgDialogs.empty());
        EXPECT_NE(environment.Ui().MsgDialogs.back().Text.find(source), std::string::npos);
    }
}

// A password typed into an address shows nowhere, whatever it holds and also where libcurl refuses the address:
// not in the client's failure line, the download's line or message 18.
TEST(LoadUrlOrFileTest, ATypedPasswordNeverShows) {
    test::SessionEnvironment environment;
    const test::RefusingPort refusing;
    const std::string host = "127.0.0.1:" + std::to_string(refusing.Port());
    const std::string addresses[] = {
        "http://user:Zq7#Wv8@" + host + "/a.p12",  "http://user:Zq7?Wv8@" + host + "/a.p12",
        "http://user:Zq7/Wv8@" + host + "/a.p12",  "http://user: Zq7Wv8@" + host + "/a.p12",
        "http://user%3AZq7Wv8@" + host + "/a.p12", "//user:Zq7Wv8@" + host + "/a.p12",
    };
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        const std::size_t shownBefore = environment.Ui().MsgDialogs.size();
        std::stringstream stream;
        if (IsHttpUrl(address)) {
            EXPECT_FALSE(LoadUrlOrFile(environment.Session(), address, stream));
            ASSERT_EQ(environment.Ui().MsgDialogs.size(), shownBefore + 1);
            const std::string shown = environment.Ui().MsgDialogs.back().Text;
            EXPECT_NE(shown.find("***@" + host), std::string::npos) << shown;
            for (const char* piece : {"Zq7", "Wv8"}) {
                EXPECT_EQ(shown.find(piece), std::string::npos) << shown;
            }
        } else {
            EXPECT_FALSE(GetTDM(environment.Session()).DownloadToStream(address, stream, 1000, test::kTestDeadlineMs));
        }
    }
    const std::string log = environment.ProgramLog();
    EXPECT_NE(log.find("THttpClient : "), std::string::npos);
    EXPECT_NE(log.find("HttpGET("), std::string::npos);
    for (const char* piece : {"Zq7", "Wv8"}) {
        EXPECT_EQ(log.find(piece), std::string::npos) << log;
    }
}

// Anything that is no http(s) address is a file name, and a file that cannot be opened or read is told by its name:
// whatever the name looks like, a password typed into it shows neither in the error nor in the log line of the
// certificate that the file was to bring.
TEST(LoadUrlOrFileTest, AFileNameErrorShowsNoTypedPassword) {
    test::SessionEnvironment environment;
    const test::TempDir folder;
    // A folder opens as a file and fails as it is read.
    const std::string unreadable = (folder.Path() / "user:Zq7Wv8@host").string();
    std::filesystem::create_directory(unreadable);
    std::vector<test::TypedPasswordAddress> rows{{unreadable.c_str(), "Zq7Wv8"}};
    for (const test::TypedPasswordAddress& row : test::kTypedPasswordAddresses) {
        if (row.Typed && !IsHttpUrl(row.Address)) {
            rows.push_back(row);
        }
    }
    ASSERT_GT(rows.size(), 10u);
    TParamsEx& params = environment.Session().ParamsEx();
    params.SetValue("BiometricDataPdfSignerCertAllowedForDigitalSignature", "1");
    for (const test::TypedPasswordAddress& row : rows) {
        SCOPED_TRACE(row.Address);
        std::stringstream stream;
        try {
            LoadUrlOrFile(environment.Session(), row.Address, stream);
            ADD_FAILURE() << "no file was expected";
        } catch (const QOException& error) {
            EXPECT_EQ(test::ShownPasswordPiece(error.what(), row), "") << error.what();
        }
        params.SetValue("BiometricDataPdfSignerCertFile", row.Address);
        EXPECT_FALSE(GetTDM(environment.Session()).GetCertificate(true, {}, false));
        const std::string log = environment.ProgramLog();
        EXPECT_EQ(test::ShownPasswordPiece(log, row), "") << log;
        for (const auto& shown : environment.Ui().MsgDialogs) {
            EXPECT_EQ(test::ShownPasswordPiece(shown.Text, row), "") << shown.Text;
        }
    }
    EXPECT_NE(environment.ProgramLog().find("TDM.GetCertificate : Impossibile leggere il file "), std::string::npos);
}

} // namespace
} // namespace qo
