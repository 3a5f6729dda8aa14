#include "services/transport/http_authorization.h"
#include "services/transport/http_status.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(HttpTextsTest, BasicAuthorizationForms) {
    const struct {
        const char* user;
        const char* password;
        bool noPrefix;
        bool forProxy;
        const char* expected;
    } cases[] = {
        {"Aladdin", "open sesame", true, false, "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {"Aladdin", "open sesame", true, true, "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {"Aladdin", "open sesame", false, false, "Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {"Aladdin", "open sesame", false, true, "Proxy-Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        // Nothing is escaped, and a long value is not broken into lines.
        {"a:b", "%20", true, false, "Basic YTpiOiUyMA=="},
        {"", "", true, false, "Basic Og=="},
        {"user-with-a-rather-long-name", "and-a-password-long-enough-to-pass-64-characters", true, false,
         "Basic "
         "dXNlci13aXRoLWEtcmF0aGVyLWxvbmctbmFtZTphbmQtYS1wYXNzd29yZC1sb25nLWVub3VnaC10by1wYXNzLTY0LWNoYXJhY3RlcnM="},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeBasicAuthorization(c.user, c.password, c.noPrefix, c.forProxy), c.expected) << c.user;
    }
}

TEST(HttpTextsTest, StatusCodesAndResultText) {
    const struct {
        const char* text;
        int code;
    } cases[] = {{"200", 200}, {"404", 404}, {"0", 0}, {"abc", 9999}, {"", 9999}, {"20x", 9999}, {" 200", 9999}};
    for (const auto& c : cases) {
        EXPECT_EQ(HTTPStatusCode(c.text), c.code) << c.text;
    }
    EXPECT_EQ(HTTPResultText(404), "HTTP_RESULT=404");
    EXPECT_EQ(HTTPResultText(0), "HTTP_RESULT=0");
}

} // namespace
} // namespace qo
