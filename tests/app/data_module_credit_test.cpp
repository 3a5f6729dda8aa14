/*
 * Tests how the data module's timestamp-credit enquiry fills a TTimestampEnquiry from the
 * authority's XML answer, served by a loopback server that scripts each answer by path. Every case
 * starts from a credit with all fields set, so a field the answer leaves alone shows unchanged,
 * and a failed enquiry shows as no change at all. The tests also cover errors and message boxes,
 * the size bound and deadline, Basic credentials, and the date parser on its own.
 */
#include "app/data_module.h"

#include "common/qo_exception.h"
#include "support/loopback_server.h"
#include "support/session_environment.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qo {
namespace {

using namespace std::chrono;
using test::LoopbackServer;
using test::ScriptedAnswer;

// A time with no zone. For example, At(2015, 3, 5, 17, 4, 9) is the answers' day-first "05/03/2015
// 17:04:09".
constexpr local_seconds At(int y, unsigned m, unsigned d, int h, int n, int s) {
    return local_days(year(y) / month(m) / day(d)) + hours(h) + minutes(n) + seconds(s);
}

// Compares every field so that a whole credit can be checked at once; the dates compare as
// optionals, so none equals none.
bool operator==(const TTimestampEnquiry& a, const TTimestampEnquiry& b) {
    return a.Name == b.Name && a.Purchased == b.Purchased && a.Used == b.Used && a.Remaining == b.Remaining &&
           a.LastUse == b.LastUse && a.LastPurchase == b.LastPurchase;
}

// What the caller had before the enquiry: every field set, so that a field left alone shows.
TTimestampEnquiry CallersCredit() {
    return {"prima", 100, 40, 60, At(2001, 1, 2, 3, 4, 5), At(2000, 6, 7, 8, 9, 10)};
}

class DataModuleCreditTest : public testing::Test {
protected:
    TDM& DataModule() { return GetTDM(environment_.Session()); }

    // Made first and so stopped last: the data module's kept connection closes before the server waits for it.
    LoopbackServer server_;
    test::SessionEnvironment environment_;
};

TEST_F(DataModuleCreditTest, TheAnswerFillsTheCreditFieldByField) {
    struct Case {
        const char* name;
        std::string xml;
        TTimestampEnquiry expected;
    };
    const TTimestampEnquiry before = CallersCredit();
    // Builds an expected credit from the caller's, with only the fields that a case names changed.
    const auto with = [&](auto change) {
        TTimestampEnquiry credit = before;
        change(credit);
        return credit;
    };
    // The first match in document order wins, and the root is skipped. Names are case-sensitive,
    // and blanks around a number are allowed. An empty number reads 0, as do words. A date is
    // found inside other text, and an empty date or one in another form clears the field to none.
    const std::vector<Case> cases = {
        {"nested and out of order",
         "<?xml version=\"1.0\"?><enquiry><account><holder><name>Studio Rossi</name></holder></account>"
         "<lastPurchase>01/02/2014 08:00:00</lastPurchase><remaining> 12 </remaining><used>3</used>"
         "<purchased>15</purchased><lastUse>Ultimo uso: 05/03/2015 17:04:09 CET</lastUse></enquiry>",
         {"Studio Rossi", 15, 3, 12, At(2015, 3, 5, 17, 4, 9), At(2014, 2, 1, 8, 0, 0)}},
        {"depth first: a deeper element of an earlier child comes first",
         "<r><a><b><used>7</used></b></a><used>9</used></r>", with([](auto& c) { c.Used = 7; })},
        {"the root is not compared", "<name><name>dentro</name></name>", with([](auto& c) { c.Name = "dentro"; })},
        {"a root alone holds nothing", "<remaining>5</remaining>", before},
        {"names are compared exactly", "<r><Remaining>5</Remaining><lastuse>05/03/2015 17:04:09</lastuse></r>", before},
        {"an empty number is 0, -1 stays", "<r><remaining/><used>-1</used></r>", with([](auto& c) {
             c.Remaining = 0;
             c.Used = -1;
         })},
        {"words are no number", "<r><purchased>dieci</purchased><used>1 2</used></r>", with([](auto& c) {
             c.Purchased = 0;
             c.Used = 0;
         })},
        {"an empty date or one in another form is none",
         "<r><lastUse></lastUse><lastPurchase>2015-03-05 17:04:09</lastPurchase></r>", with([](auto& c) {
             c.LastUse = std::nullopt;
             c.LastPurchase = std::nullopt;
         })},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = "/case" + std::to_string(i);
        server_.Answer(path + "/enquiry", ScriptedAnswer(200, c.xml));
        TTimestampEnquiry credit = before;
        // The URL is the case's base path, and the request goes to its /enquiry, as the scripted
        // path shows; user and password are empty and the enquiry is silent.
        DataModule().GetTimestampCredit(server_.Url(path), "", "", true, credit);
        EXPECT_TRUE(credit == c.expected)
            << credit.Name << " " << credit.Purchased << " " << credit.Used << " " << credit.Remaining;
    }
}

TEST_F(DataModuleCreditTest, AFailedOrBrokenAnswerLeavesTheCreditAsItWas) {
    // An impossible day or hour raises an error naming the field, and a body that is no XML raises
    // one naming XML. HTTP 500 and an unanswered path raise nothing.
    server_.Answer("/bad-date/enquiry",
                   ScriptedAnswer(200, "<r><used>1</used><lastUse>31/02/2015 10:00:00</lastUse></r>"));
    server_.Answer("/bad-hour/enquiry", ScriptedAnswer(200, "<r><lastPurchase>01/02/2015 25:00:00</lastPurchase></r>"));
    server_.Answer("/not-xml/enquiry", ScriptedAnswer(200, "remaining=5"));
    server_.Answer("/empty/enquiry", ScriptedAnswer(200, ""));
    server_.Answer("/refused/enquiry", ScriptedAnswer(500, "<r><used>1</used></r>"));
    // Silence decides only whether the refused enquiry shows a message box: one when not silent,
    // none when silent.
    const struct {
        const char* path;
        const char* named; // what the error names; nullptr: no error
        bool silent;
        std::size_t shown; // message boxes
    } cases[] = {
        {"/bad-date", "\"lastUse\"", true, 0}, {"/bad-hour", "\"lastPurchase\"", true, 0},
        {"/not-xml", "XML", true, 0},          {"/empty", "XML", true, 0},
        {"/refused", nullptr, true, 0},        {"/refused", nullptr, false, 1},
        {"/missing", nullptr, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::size_t shownBefore = environment_.Ui().MsgDialogs.size();
        TTimestampEnquiry credit = CallersCredit();
        try {
            DataModule().GetTimestampCredit(server_.Url(c.path), "", "", c.silent, credit);
            EXPECT_EQ(c.named, nullptr) << "no error raised";
        } catch (const QOException& error) {
            ASSERT_NE(c.named, nullptr) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
        // Nothing of a broken answer is kept, not even the used value that comes before its bad
        // date.
        EXPECT_TRUE(credit == CallersCredit());
        EXPECT_EQ(environment_.Ui().MsgDialogs.size() - shownBefore, c.shown);
    }
}

// The answer is read up to the authority's bound only, counted while it arrives, and the whole enquiry ends at its
// deadline however steadily the authority trickles; past either it is a failed enquiry.
TEST_F(DataModuleCreditTest, TheEnquiryIsBoundedInSizeAndTime) {
    const std::string answer = "<r><remaining>4</remaining></r>";
    // A body of exactly size bytes: the answer followed by spaces. The size must be at least the
    // answer's length.
    const auto padded = [&](std::size_t size) {
        return answer + std::string(size - answer.size(), ' ');
    };
    // At 1024 * 1024 bytes the body is still read and remaining becomes 4. One byte more fails the
    // enquiry, so remaining keeps the caller's 60.
    server_.Answer("/cap/enquiry", ScriptedAnswer(200, padded(1024 * 1024)));
    server_.Answer("/over/enquiry", ScriptedAnswer(200, padded(1024 * 1024 + 1)));
    // A byte every 20 ms: the socket time-outs never fire, and the whole answer would take minutes.
    server_.Answer("/trickle/enquiry", ScriptedAnswer::Trickled(milliseconds(20), padded(10'000)));
    const struct {
        const char* path;
        int deadline; // the whole enquiry's; a short one only where it is what ends the enquiry
        int remaining;
    } cases[] = {{"/cap", kTimestampDeadlineMs, 4}, {"/over", kTimestampDeadlineMs, 60}, {"/trickle", 300, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Set anew in every case, so the 300 ms deadline applies only to the trickle, whose 10 000
        // bytes at one per 20 ms would take about 200 s.
        DataModule().RequestDeadline = c.deadline;
        TTimestampEnquiry credit = CallersCredit();
        DataModule().GetTimestampCredit(server_.Url(c.path), "", "", true, credit);
        EXPECT_EQ(credit.Remaining, c.remaining);
    }
}

TEST_F(DataModuleCreditTest, TheEnquiryCarriesTheCredentialsOfAUser) {
    server_.Answer("/tsa/enquiry", ScriptedAnswer(200, "<r><remaining>4</remaining></r>"));
    // The same password in both cases, but the header is sent only when there is a user.
    for (const std::string user : {"mario", ""}) {
        SCOPED_TRACE(user);
        std::stringstream stream;
        // The answer is appended to the stream, as the leading "old" shows.
        stream << "old";
        EXPECT_TRUE(DataModule().TimestampEnquiry(server_.Url("/tsa"), user, "segreta", stream, true));
        EXPECT_EQ(stream.str(), "old<r><remaining>4</remaining></r>");
        const test::RecordedRequest request = server_.Requests().back();
        EXPECT_EQ(request.Path, "/tsa/enquiry");
        // "mario:segreta" in Base64.
        EXPECT_EQ(request.Header("Authorization"),
                  user.empty() ? std::nullopt : std::optional<std::string>("Basic bWFyaW86c2VncmV0YQ=="));
    }
    std::stringstream nothing;
    EXPECT_FALSE(DataModule().TimestampEnquiry(server_.Url("/none"), "", "", nothing, true));
}

TEST(ParseEnquiryDateTimeTest, FindsTheDateAndTimeAnywhereInTheText) {
    // A match needs a two-digit day and month, a four-digit year and one white-space character
    // before the time, found anywhere in the text. Text with no match gives none.
    const std::pair<const char*, std::optional<local_seconds>> cases[] = {
        {"05/03/2015 17:04:09", At(2015, 3, 5, 17, 4, 9)},
        {"  ultimo: 05/03/2015\t17:04:09 UTC+1 ", At(2015, 3, 5, 17, 4, 9)},
        {"29/02/2016 23:59:59", At(2016, 2, 29, 23, 59, 59)},
        {"5/3/2015 17:04:09", std::nullopt},
        {"05/03/2015  17:04:09", std::nullopt}, // one white-space character only
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto& [text, time] : cases) {
        EXPECT_EQ(ParseEnquiryDateTime(text), time) << text;
    }
    // Each of these matches the pattern but is no real date or time, so parsing raises instead of
    // giving none.
    for (const char* invalid : {"31/02/2015 10:00:00", "01/13/2015 10:00:00", "01/01/2015 24:00:00",
                                "01/01/2015 10:60:00", "00/01/2015 10:00:00", "01/01/0000 10:00:00"}) {
        EXPECT_THROW(ParseEnquiryDateTime(invalid), QOException) << invalid;
    }
}

} // namespace
} // namespace qo
