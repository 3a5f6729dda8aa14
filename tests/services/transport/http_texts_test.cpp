#include "services/transport/http_authorization.h"
#include "services/transport/http_status.h"
#include "services/transport/soap_fault.h"
#include "services/transport/transport_texts.h"

#include <gtest/gtest.h>

#include <functional>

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

// What the transport tells the user, in Italian as the program says it and in English for an English session: a
// failure of the transport by its kind or its status, what() in Italian; any other failure in its own words.
TEST(HttpTextsTest, TransportTextsFollowTheLanguage) {
    const THttpError timedOut(THttpFailure::TimedOut, "Receive time-out");
    const SoapTransportError tooLarge(THttpError(THttpFailure::AnswerTooLarge, "larger"));
    const SoapTransportError denied(403, "HTTP 403 Forbidden");
    const QOException own("Testo proprio");
    const struct {
        const char* what;
        std::function<std::string(TLanguageType)> text;
        const char* italian;
        const char* english;
    } cases[] = {
        {"no connection", [](auto l) { return TransportText(TTransportText::NoConnection, l); },
         "Impossibile connettersi al servizio", "Unable to connect to the service"},
        {"timed out", [](auto l) { return TransportText(TTransportText::TimedOut, l); },
         "Il servizio non ha risposto nel tempo previsto", "The service did not answer in time"},
        {"too large", [](auto l) { return TransportText(TTransportText::AnswerTooLarge, l); },
         "La risposta del servizio supera la dimensione consentita", "The service's answer exceeds the allowed size"},
        {"invalid", [](auto l) { return TransportText(TTransportText::InvalidAnswer, l); },
         "Il servizio ha inviato una risposta non valida", "The service sent an invalid answer"},
        {"401", [](auto l) { return ServiceStatusText(401, l); },
         "Accesso al servizio negato (401): verificare i dati di accesso",
         "Access to the service denied (401): check the access data"},
        {"204", [](auto l) { return ServiceStatusText(204, l); }, "Il servizio ha inviato una risposta non valida",
         "The service sent an invalid answer"},
        {"500", [](auto l) { return ServiceStatusText(500, l); }, "Impossibile connettersi al servizio (500)",
         "Unable to connect to the service (500)"},
        {"no status", [](auto l) { return ServiceStatusText(0, l); }, "Impossibile connettersi al servizio (0)",
         "Unable to connect to the service (0)"},
        {"unreadable status", [](auto l) { return HttpFailureText(THttpFailure::UnreadableStatus, l); },
         "Il servizio ha inviato una risposta non valida", "The service sent an invalid answer"},
        {"HTTP failure", [&](auto l) { return FailureTextIn(timedOut, l); },
         "Il servizio non ha risposto nel tempo previsto", "The service did not answer in time"},
        {"SOAP call without an answer", [&](auto l) { return FailureTextIn(tooLarge, l); },
         "La risposta del servizio supera la dimensione consentita", "The service's answer exceeds the allowed size"},
        {"SOAP call with a status", [&](auto l) { return FailureTextIn(denied, l); },
         "Accesso al servizio negato (403): verificare i dati di accesso",
         "Access to the service denied (403): check the access data"},
        {"another failure", [&](auto l) { return FailureTextIn(own, l); }, "Testo proprio", "Testo proprio"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.text(ltItalian), c.italian);
        EXPECT_EQ(c.text(ltEnglish), c.english);
        EXPECT_EQ(c.text(ltGerman), c.italian) << "a language without texts of its own";
    }
    EXPECT_STREQ(timedOut.what(), "Il servizio non ha risposto nel tempo previsto");
    EXPECT_STREQ(tooLarge.what(), "La risposta del servizio supera la dimensione consentita");
    EXPECT_EQ(tooLarge.Reason(), "larger");
    EXPECT_STREQ(denied.what(), "Accesso al servizio negato (403): verificare i dati di accesso");
}

} // namespace
} // namespace qo
