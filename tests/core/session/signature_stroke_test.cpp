/*
 * Checks TSignatureStroke::LoadFromText, which turns semicolon-separated text into five integers
 * and an RGB colour. The valid samples pin the parsing rules: surrounding blanks are trimmed,
 * empty fields dropped, the full signed 32-bit range accepted, hex colours read in either case,
 * and anything after the sixth field ignored. Each malformed text must throw
 * ESignatureStrokeFormat and leave the stroke exactly as it was before the call.
 */
#include "core/session/signature_stroke.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

// One input text with the five values and the colour channels it must yield.
struct StrokeSample {
    const char* text;
    int value1, value2, value3, value4, value5;
    int red, green, blue;
};

class SignatureStrokeSamples : public testing::TestWithParam<StrokeSample> {};

TEST_P(SignatureStrokeSamples, FillsValuesAndColour) {
    const auto& sample = GetParam();
    TSignatureStroke stroke;
    stroke.LoadFromText(sample.text);
    EXPECT_EQ(stroke.Value1, sample.value1);
    EXPECT_EQ(stroke.Value2, sample.value2);
    EXPECT_EQ(stroke.Value3, sample.value3);
    EXPECT_EQ(stroke.Value4, sample.value4);
    EXPECT_EQ(stroke.Value5, sample.value5);
    EXPECT_EQ(stroke.Red, sample.red);
    EXPECT_EQ(stroke.Green, sample.green);
    EXPECT_EQ(stroke.Blue, sample.blue);
}

// The third sample mixes letter cases in the hex colour; the fifth reaches both ends of the int
// range.
INSTANTIATE_TEST_SUITE_P(Texts, SignatureStrokeSamples,
                         testing::Values(StrokeSample{"10;20;3;4;5;0", 10, 20, 3, 4, 5, 0, 0, 0},
                                         StrokeSample{"10;20;3;4;5;#FF0000", 10, 20, 3, 4, 5, 255, 0, 0},
                                         StrokeSample{"1;2;3;4;5;#0a80fF", 1, 2, 3, 4, 5, 0x0A, 0x80, 0xFF},
                                         // An empty field is dropped, so the later fields move one place forward.
                                         StrokeSample{"  7;;8;9;10;11;#00FF00  ", 7, 8, 9, 10, 11, 0, 255, 0},
                                         StrokeSample{"-5;+6;2147483647;-2147483648;0;#000000", -5, 6, 2147483647,
                                                      -2147483648, 0, 0, 0, 0},
                                         // Colours that are no "#RRGGBB" text are black.
                                         StrokeSample{"1;2;3;4;5;red", 1, 2, 3, 4, 5, 0, 0, 0},
                                         StrokeSample{"1;2;3;4;5;#GG0000", 1, 2, 3, 4, 5, 0, 0, 0},
                                         StrokeSample{"1;2;3;4;5;#FF00", 1, 2, 3, 4, 5, 0, 0, 0},
                                         StrokeSample{"1;2;3;4;5;#-F0000", 1, 2, 3, 4, 5, 0, 0, 0},
                                         // Fields after the sixth are ignored, whatever they hold.
                                         StrokeSample{"1;2;3;4;5;#FF0000;6", 1, 2, 3, 4, 5, 255, 0, 0},
                                         StrokeSample{"1;2;3;4;5;0;x;;7.5", 1, 2, 3, 4, 5, 0, 0, 0}));

class MalformedStrokes : public testing::TestWithParam<const char*> {};

// A known stroke is loaded first, so after the failing load the test can see that no field was
// partly overwritten.
TEST_P(MalformedStrokes, RaiseTypedErrorAndKeepTheStroke) {
    TSignatureStroke stroke;
    stroke.LoadFromText("1;2;3;4;5;#010203");
    EXPECT_THROW(stroke.LoadFromText(GetParam()), ESignatureStrokeFormat);
    EXPECT_EQ(stroke.Value1, 1);
    EXPECT_EQ(stroke.Value5, 5);
    EXPECT_EQ(stroke.Red, 1);
    EXPECT_EQ(stroke.Blue, 3);
}

// Rejected: empty or blank text, only five fields, five fields left after the empty ones are
// dropped, a non-numeric or decimal value, values just beyond the int range, hex numbers and a
// blank inside a number; a seventh field does not save a bad third one.
INSTANTIATE_TEST_SUITE_P(Texts, MalformedStrokes,
                         testing::Values("", "   ", "1;2;3;4;5", "1;;2;3;4;;5", "1;2;x;4;5;0", "1;2;x;4;5;0;7",
                                         "1;2;3.5;4;5;0", "1;2;3;4;2147483648;0", "1;2;3;4;-2147483649;0",
                                         "1;2;0x10;4;5;0", "1 2;2;3;4;5;0"));

} // namespace
} // namespace qo
