#include "common/url.h"

#include "common/text_utils.h"
#include "support/typed_password_addresses.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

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

TEST(UrlTest, MaskUrlPasswordHidesThePasswordUpToTheLastAt) {
    const struct {
        const char* address;
        const char* masked;
    } cases[] = {
        {"https://user:secret@host:8443/path", "https://user:***@host:8443/path"},
        {"http://user:p@ss@host/", "http://user:***@host/"},
        {"user:secret@host", "user:***@host"},
        // Whatever the typed password holds, it runs to the last "@".
        {"http://user:pa/ss@host/", "http://user:***@host/"},
        {"http://user:p@ss/w#rd@host/x", "http://user:***@host/x"},
        {"//user:pw@host", "//user:***@host"},
        {"user%3Apw@host", "user%3A***@host"},
        {"http://user%3apw:more@host/", "http://user%3a***@host/"},
        {"https://host/path", "https://host/path"},
        // An "@" in the path or query: masked too far, which shows no password.
        {"https://user@host/a:b@c", "https://user@host/a:***@c"},
        {"https://host:8443/path?x=a:b@c", "https://host:***@c"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MaskUrlPassword(c.address), c.masked) << c.address;
    }
}

// What libcurl reads from an address as the client hands it over (a guessed scheme allowed, as an easy handle
// does). The program loads libcurl with dlopen, so the test binds its URL parser the same way.
class CurlUrlParser {
public:
    struct Parts {
        std::optional<std::string> Scheme, User, Password, Host, Port, Path, Query, Fragment;
        bool operator==(const Parts&) const = default;
    };

    CurlUrlParser() : library_(dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL)) {
        if (!library_) {
            throw std::runtime_error("libcurl.so.4 cannot be loaded");
        }
        make_ = Bind<decltype(&curl_url)>("curl_url");
        set_ = Bind<decltype(&curl_url_set)>("curl_url_set");
        get_ = Bind<decltype(&curl_url_get)>("curl_url_get");
        free_ = Bind<decltype(&curl_free)>("curl_free");
        cleanup_ = Bind<decltype(&curl_url_cleanup)>("curl_url_cleanup");
    }
    ~CurlUrlParser() { dlclose(library_); }

    // Nothing when libcurl refuses the address (and so sends nothing).
    std::optional<Parts> Parse(const std::string& address) const {
        const std::unique_ptr<CURLU, decltype(cleanup_)> url(make_(), cleanup_);
        if (set_(url.get(), CURLUPART_URL, address.c_str(), CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK) {
            return std::nullopt;
        }
        const auto part = [&](CURLUPart which) -> std::optional<std::string> {
            char* text = nullptr;
            if (get_(url.get(), which, &text, 0) != CURLUE_OK || !text) {
                return std::nullopt;
            }
            std::string value(text);
            free_(text);
            return value;
        };
        return Parts{part(CURLUPART_SCHEME), part(CURLUPART_USER), part(CURLUPART_PASSWORD), part(CURLUPART_HOST),
                     part(CURLUPART_PORT),   part(CURLUPART_PATH), part(CURLUPART_QUERY),    part(CURLUPART_FRAGMENT)};
    }

private:
    template <typename Function> Function Bind(const char* name) {
        auto* entry = reinterpret_cast<Function>(dlsym(library_, name));
        if (!entry) {
            throw std::runtime_error(std::string("libcurl lacks ") + name);
        }
        return entry;
    }

    void* library_;
    decltype(&curl_url) make_ = nullptr;
    decltype(&curl_url_set) set_ = nullptr;
    decltype(&curl_url_get) get_ = nullptr;
    decltype(&curl_free) free_ = nullptr;
    decltype(&curl_url_cleanup) cleanup_ = nullptr;
};

// Wherever libcurl reads a password, it reads "***" from the masked address, and when no "@" follows the user
// information it reads every other part the same too; where it reads none (and no user name with an escaped ":"),
// such an address stays as written. Whatever libcurl makes of the address, refusing it included, no piece of the
// password typed into it shows.
TEST(UrlTest, MaskUrlPasswordHidesEveryPasswordThatLibcurlWouldSendOrRefuse) {
    const CurlUrlParser curl;
    const auto hasAt = [](const std::optional<std::string>& part) {
        return part && part->find('@') != std::string::npos;
    };
    for (const test::TypedPasswordAddress& row : test::kTypedPasswordAddresses) {
        const std::string address = row.Address;
        SCOPED_TRACE(address);
        const std::string masked = MaskUrlPassword(address);
        EXPECT_EQ(test::ShownPasswordPiece(masked, row), "") << masked;
        const std::optional<CurlUrlParser::Parts> sent = curl.Parse(address);
        if (!sent) {
            continue;
        }
        const bool atAfterUserInformation = hasAt(sent->Path) || hasAt(sent->Query) || hasAt(sent->Fragment);
        const bool escapedColonInUser = sent->User && FindText(*sent->User, "%3A") != std::string::npos;
        if (!sent->Password && !escapedColonInUser) {
            if (!atAfterUserInformation) {
                EXPECT_EQ(masked, address);
            }
            continue;
        }
        std::optional<CurlUrlParser::Parts> shown = curl.Parse(masked);
        ASSERT_TRUE(shown) << masked;
        if (sent->Password) {
            EXPECT_EQ(shown->Password, "***") << masked;
        }
        if (!atAfterUserInformation) {
            shown->Password = sent->Password;
            if (escapedColonInUser) {
                shown->User = sent->User;
            }
            EXPECT_EQ(*shown, *sent) << masked;
        }
    }
}

} // namespace
} // namespace qo
