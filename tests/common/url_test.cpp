#include "common/url.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(UrlTest, ParseUrlSplitsProtocolHostPortAndPath) {
    const struct {
        const char* text;
        const char* protocol;
        const char* host;
        std::int32_t port;
        const char* path;
    } cases[] = {
        {"http://host.example/a/b?c=1", "http", "host.example", 80, "a/b?c=1"},
        {"host.example", "http", "host.example", 80, ""},
        {"https://host.example/RAWS/", "https", "host.example", 443, "RAWS/"},
        {"HTTPS://Host.Example", "HTTPS", "Host.Example", 443, ""},
        {"https://host.example:8443/x", "https", "host.example", 8443, "x"},
        {"http://host.example:/x", "http", "host.example", 80, "x"},
        {"http://ws-ra.host-name.example:8080/RAWS/SelfServices/services/", "http", "ws-ra.host-name.example", 8080,
         "RAWS/SelfServices/services/"},
        {"https://[2001:db8::1]:8443/p", "https", "[2001:db8::1]", 8443, "p"},
        {"http://[::1]/", "http", "[::1]", 80, ""},
        {"my_host:65535", "http", "my_host", 65535, ""},
        {"host.example:8080path", "http", "host.example", 8080, "path"},
        {"ftp://host", "http", "ftp", 80, "/host"}, // only http and https are protocols
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TUrl url;
        ASSERT_TRUE(ParseUrl(c.text, url));
        EXPECT_EQ(c.protocol, url.Protocol);
        EXPECT_EQ(c.host, url.Host);
        EXPECT_EQ(c.port, url.Port);
        EXPECT_EQ(c.path, url.Path);
    }
}

TEST(UrlTest, ParseUrlLeavesTheRecordWhenTheTextIsNoAddress) {
    for (const char* text : {"", "/path", "http://", "https:///x", "http://[::1/x", "http://[]/", "host:65536",
                             "host:99999999999999999999"}) {
        SCOPED_TRACE(text);
        TUrl url{"https", "kept", 1, "p"};
        EXPECT_FALSE(ParseUrl(text, url));
        EXPECT_EQ("https", url.Protocol);
        EXPECT_EQ("kept", url.Host);
        EXPECT_EQ(1, url.Port);
        EXPECT_EQ("p", url.Path);
    }
}

TEST(UrlTest, IsHttpUrlAndUrlFileName) {
    EXPECT_TRUE(IsHttpUrl("http://x"));
    EXPECT_TRUE(IsHttpUrl("HTTPS://x"));
    EXPECT_FALSE(IsHttpUrl("https:/x"));
    EXPECT_FALSE(IsHttpUrl(" http://x"));
    EXPECT_FALSE(IsHttpUrl("C:\\docs\\file.pdf"));

    EXPECT_EQ("file.pdf", UrlFileName("https://host.example/docs/file.pdf"));
    EXPECT_EQ("file.pdf", UrlFileName("C:\\docs\\file.pdf"));
    EXPECT_EQ("", UrlFileName("https://host.example/docs/"));
    EXPECT_EQ("8080", UrlFileName("http://host.example:8080"));
    EXPECT_EQ("name", UrlFileName("name"));
}

TEST(UrlTest, UnescapeToWideDecodesEscapesAndKeepsMalformedOnesLiterally) {
    const struct {
        const char* text;
        std::u16string wide;
    } cases[] = {
        {"plain text", u"plain text"},
        {"a%20b", u"a b"},
        {"%41%4a%4A", u"AJJ"},
        {"%u20AC!", u"\u20AC!"},
        {"%u20ac", u"\u20AC"},
        {"%C3%A8", u"\u00C3\u00A8"}, // one character per byte, no UTF-8 decoding
        {"\xE8", u"\u00E8"},         // bytes keep their value
        {"100%", u"100%"},
        {"%4", u"%4"},
        {"%G1", u"%G1"},
        {"%u12", u"%u12"},
        {"%u12G4", u"%u12G4"},
        {"%U20AC", u"%U20AC"}, // only a lower-case "u" introduces a 16-bit escape
        {"%%41", u"%A"},
        {"%-1", u"%-1"},
        {"% 1", u"% 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.wide, UnescapeToWide(c.text));
    }
}

TEST(UrlTest, MaskUrlPasswordHidesOnlyTheUserInformationPassword) {
    const struct {
        const char* address;
        const char* masked;
    } cases[] = {
        {"https://user:secret@host:8443/path", "https://user:***@host:8443/path"},
        {"http://user:p@ss@host/", "http://user:***@host/"},
        {"user:secret@host", "user:***@host"},
        {"https://user@host/a:b@c", "https://user@host/a:b@c"},
        {"https://host:8443/path?x=a:b@c", "https://host:8443/path?x=a:b@c"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaskUrlPassword(c.address), c.masked) << c.address;
    }
}

} // namespace
} // namespace qo
