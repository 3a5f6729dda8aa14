#include "app/load_url_or_file.h"

#include "common/qo_exception.h"
#include "support/file_fixtures.h"
#include "support/loopback_server.h"
#include "support/session_environment.h"
#include "support/temp_environment.h"

#include <gtest/gtest.h>

#include <sstream>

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
    server.Answer("/cap.p12", test::ScriptedAnswer(200, std::string(kMaxDownloadedSourceBytes, 'c')));
    server.Answer("/over.p12", test::ScriptedAnswer(200, std::string(kMaxDownloadedSourceBytes + 1, 'o')));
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
            EXPECT_EQ(stream.str().size(), kMaxDownloadedSourceBytes);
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

} // namespace
} // namespace qo
