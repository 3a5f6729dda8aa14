/*
 * Checks how plain pen data is read into samples: a leading 255 marks the binary form, where each
 * sample is eight bytes holding four two-byte values in base 254, and otherwise the data is read
 * as text, bar-separated samples of semicolon-separated fields. Errors from either form share one
 * prefix and say where the fault lies, never what the bad content was. The last test covers the
 * point list: adding, the last time, copying and wiping.
 */
#include "devices/tablets/pen_points.h"

#include "common/qo_exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace qo {
namespace {

using testing::HasSubstr;
using testing::Not;

using TSampleTuple = std::tuple<int, int, int, int>;

std::vector<TSampleTuple> Tuples(const TPenSamples& samples) {
    std::vector<TSampleTuple> tuples;
    for (const TPenSample& s : samples.Items()) {
        tuples.emplace_back(s.X, s.Y, s.Pressure, s.Time);
    }
    return tuples;
}

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (const int value : values) {
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return bytes;
}

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Returns the message of a thrown QOException or "no error", so a missing throw fails the
// comparison with a readable value; other exceptions pass through.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const QOException& error) {
        return error.what();
    }
    return "no error";
}

TEST(PenPointsTest, PlainPenDataInItsTwoForms) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> plain;
        std::vector<TSampleTuple> samples;
    };
    // The first sample reads as x 0 * 254 + 100 = 100, y 1 * 254 + 0 = 254, pressure 5 and time 3
    // * 254 + 250 = 1012; in the second case four trailing bytes make no whole sample; in the
    // two-sample case 253, 253 gives 253 * 254 + 253 = 64,515 and 1, 1 gives 255.
    const Case cases[] = {
        {"binary, one sample in base 254", Bytes({255, 0, 100, 1, 0, 0, 5, 3, 250}), {{100, 254, 5, 1012}}},
        {"binary, bytes after the last whole sample ignored",
         Bytes({255, 0, 100, 1, 0, 0, 5, 3, 250, 7, 7, 7, 7}),
         {{100, 254, 5, 1012}}},
        {"binary, two samples",
         Bytes({255, 0, 1, 0, 2, 0, 3, 0, 4, 253, 253, 0, 0, 0, 0, 1, 1}),
         {{1, 2, 3, 4}, {253 * 254 + 253, 0, 0, 255}}},
        {"binary, the mark alone", Bytes({255}), {}},
        {"text, two samples in the order written, a trailing bar",
         Bytes("10;20;30;40|50;60;70;80|"),
         {{10, 20, 30, 40}, {50, 60, 70, 80}}},
        {"text, items trimmed and empty items dropped",
         Bytes(" 1 ; 2;; 3;4 || -5;+6;7;8;9 "),
         {{1, 2, 3, 4}, {-5, 6, 7, 8}}},
        {"text, nothing", Bytes(""), {}},
    };
    // In the text cases blanks around items are trimmed, empty fields and samples are skipped,
    // signs are accepted and a fifth field is ignored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tuples(ReadPlainPenData(c.plain)), c.samples);
    }
}

TEST(PenPointsTest, BadSamplesAreNamedByPlaceNeverByContent) {
    TPenSample sample;
    EXPECT_EQ(ErrorOf([&] { StringToPen("1234567", pdBinary, sample); }),
              "TBiometricData.StringToPen : string length must be 8");
    EXPECT_EQ(ErrorOf([] { TPenPointValue::Explicit("abc"); }),
              "TPenPointValue.Explicit(APoint: String) : the string length must be 2");
    // The two bytes combine in base 254: 1 * 254 + 2 = 256.
    EXPECT_EQ(TPenPointValue::Explicit("\x01\x02").Value, 256);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> plain;
        std::string error;
        std::string secret; // what the error must not show
    };
    // Byte 254 is out of range because base-254 digits run from 0 to 253; data whose first byte is
    // not 255 is tried as text and fails as neither form.
    const Case cases[] = {
        {"a field that is no number", Bytes("1;2;3;4|5;66x;7;8"), "sample 2: TBiometricData.StringToPen : field 2",
         "66x"},
        {"a number beyond 32 bits", Bytes("1;2;3;98765432109"), "field 4", "98765432109"},
        {"fewer than four fields", Bytes("11;22;33"), "the sample has 3 fields instead of 4", "22"},
        {"bytes that are no base-254 digits", Bytes({255, 0, 1, 0, 2, 0, 254, 0, 4}),
         "sample 1 holds a byte that is no base-254 digit", ""},
        {"random bytes", Bytes({17, 200, 3, 91, 0, 255, 42}), "neither the binary nor the text form", "\xC8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = ErrorOf([&] { ReadPlainPenData(c.plain); });
        // Every failure carries the common prefix, then the detail of the form that was tried.
        EXPECT_THAT(error, HasSubstr("The plain pen data is in neither the binary nor the text form"));
        EXPECT_THAT(error, HasSubstr(c.error));
        if (!c.secret.empty()) {
            EXPECT_THAT(error, Not(HasSubstr(c.secret)));
        }
    }
}

TEST(PenPointsTest, PointsKeepTheirSamplesAndAreWipedWhenCleared) {
    TPenPoints points;
    EXPECT_EQ(points.LastTime(), 0);
    points.Add(TPenSample{1, 2, 3, 1, 40});
    // Add returns the stored point, and the sample's fifth field becomes its time.
    TPenPoint& last = points.Add(TPenSample{5, 6, 7, 0, 45});
    EXPECT_EQ(points.Count(), 2U);
    EXPECT_EQ(points.LastTime(), 45);
    EXPECT_EQ(std::tie(last.raw_x, last.raw_y, last.raw_p, last.raw_t), std::make_tuple(5, 6, 7, 45));

    TPenPoint copy;
    copy.Stroke = 3;
    // Assign copies the raw values but keeps the target's own stroke.
    copy.Assign(last);
    EXPECT_EQ(std::tie(copy.raw_x, copy.raw_y, copy.raw_p, copy.raw_t, copy.Stroke), std::make_tuple(5, 6, 7, 45, 3));
    // Wipe zeroes every value, the stroke too.
    copy.Wipe();
    EXPECT_EQ(std::tie(copy.raw_x, copy.raw_y, copy.raw_p, copy.raw_t, copy.Stroke), std::make_tuple(0, 0, 0, 0, 0));

    points.Clear();
    EXPECT_EQ(points.Count(), 0U);
    // An empty list reports time 0, before any add and after a clear.
    EXPECT_EQ(points.LastTime(), 0);
}

} // namespace
} // namespace qo
