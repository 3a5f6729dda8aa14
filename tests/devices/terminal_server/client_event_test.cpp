#include "devices/terminal_server/client_event.h"

#include "support/fake_registration_service.h"
#include "support/session_environment.h"
#include "support/zip_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace qo {
namespace {

using testing::HasSubstr;
using testing::Not;

// Base64 of raw bytes, used both for the archives and for the data of the broken cases.
std::string Base64(const std::string& bytes) {
    return test::FakeRegistrationService::EncodeBase64(bytes);
}

// A whole event with id 01 whose data is the archive of the given entries; an entry whose third
// field is true is the deflated one, as the cases below use it.
std::string EventWith(const std::vector<test::ZipEntry>& entries) {
    return "@ED://01?" + Base64(test::MakeZip(entries));
}

// Base64 text broken into lines of 64 characters, as encoders that wrap their output write it.
std::string Wrapped(const std::string& text, const std::string& lineBreak) {
    std::string wrapped;
    // For a 130-character text, the pieces start at 0, 64 and 128, so two line breaks go between
    // them and none at the end.
    for (std::size_t at = 0; at < text.size(); at += 64) {
        wrapped += (at > 0 ? lineBreak : "") + text.substr(at, 64);
    }
    return wrapped;
}

class ClientEventTest : public testing::Test {
protected:
    test::SettingsEnvironment settings_;
};

TEST_F(ClientEventTest, IdAndParametersOfAnEvent) {
    const std::string strokes = "10;20;3;4;5;0|11;21;3;4;5;#FF0000";
    const struct {
        const char* what;
        std::string text;
        std::string id;
        std::string params;
    } cases[] = {
        {"stored entry", EventWith({{"params", strokes}}), "01", strokes},
        {"deflated entry among others", EventWith({{"readme", "x"}, {"params", strokes, true}}), "01", strokes},
        {"any case, dots and dashes in the id", "@ed://Ab.c-1?" + Base64(test::MakeZip({{"params", "p"}})), "Ab.c-1",
         "p"},
        {"Base64 wrapped in CR LF lines", "@ED://01?" + Wrapped(Base64(test::MakeZip({{"params", strokes}})), "\r\n"),
         "01", strokes},
        {"Base64 wrapped in LF lines, with a last line break",
         "@ED://01?" + Wrapped(Base64(test::MakeZip({{"params", strokes}})), "\n") + "\n", "01", strokes},
        {"no parameters", "@ED://01", "01", ""},
        {"an empty parameter text", "@ED://03?", "03", ""},
        {"no event", "abc", "", ""},
        {"a marker without an id", "@ED://?abc", "", ""},
    };
    for (const auto& c : cases) {
        const TClientEvent event = ParseClientEvent(c.text);
        EXPECT_EQ(event.Id, c.id) << c.what;
        EXPECT_EQ(event.Params, c.params) << c.what;
    }
}

TEST_F(ClientEventTest, BrokenOrOversizedDataGivesNoParametersAndALogLineWithoutTheData) {
    // The text is one repeated character, which deflates well; the archive of one byte over the 4
    // MiB bound must be refused, and exactly the bound is read at the end of this test.
    const std::string fourMiB(kMaxClientEventParamsLength, ';');
    const std::string overFourMiB(kMaxClientEventParamsLength + 1, ';');
    const struct {
        const char* what;
        std::string data;
        std::string logged;
    } cases[] = {
        {"no Base64", "%%secret-stroke%%", "the data is no Base64"},
        {"no archive", Base64("secret-stroke data that is no ZIP"), "the data is no ZIP archive"},
        {"no params entry", Base64(test::MakeZip({{"other", "secret-stroke"}})), "no entry \"params\""},
        {"Base64 over 1 MiB", std::string(kMaxClientEventDataLength + 4, 'A'), "longer than 1048576 bytes"},
        {"params over 4 MiB", Base64(test::MakeZip({{"params", overFourMiB, true}})), "longer than 4194304 bytes"},
        {"params over 4 MiB claiming 10 bytes",
         Base64(test::MakeZip({{"params", overFourMiB, true, std::uint32_t{10}}})), "\"params\""},
    };
    for (const auto& c : cases) {
        const TClientEvent event = ParseClientEvent("@ED://01?" + c.data);
        EXPECT_EQ(event.Id, "01") << c.what;
        EXPECT_EQ(event.Params, "") << c.what;
        EXPECT_THAT(settings_.LogText(), HasSubstr("client event 01 without parameters: ")) << c.what;
        EXPECT_THAT(settings_.LogText(), HasSubstr(c.logged)) << c.what;
    }
    // Checked once over the log of all cases: no line may quote the data, neither the
    // secret-stroke marker nor a run of the 'A' characters.
    EXPECT_THAT(settings_.LogText(), Not(HasSubstr("secret-stroke")));
    EXPECT_THAT(settings_.LogText(), Not(HasSubstr("AAAA")));

    // Exactly at the bound, the parameters are read.
    EXPECT_EQ(ParseClientEvent("@ED://01?" + Base64(test::MakeZip({{"params", fourMiB, true}}))).Params.size(),
              kMaxClientEventParamsLength);
}

} // namespace
} // namespace qo
