/*
 * Checks the biometric signature data classes end to end: pen samples added as points are
 * normalised into strokes with paced times, while the crypted variants keep only ciphered blocks
 * and decipher them into points for each operation, locking and wiping afterwards. The persistent
 * variant is round-tripped through XML, component text and compressed text, with a 32 MiB cap on
 * what it loads. Tablet classes are checked for how they reach a pad: the older STU library links
 * or an SDK manager, USB device ids, and a monitor of their own. Each test gets a settings
 * environment whose log is scanned for pen values, and TearDown clears the key source and SDK
 * links the tests replace.
 */
#include "devices/tablets/biometric_data.h"

#include "common/qo_exception.h"
#include "common/zlib_stream.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "support/fake_monitor_source.h"
#include "support/settings_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace qo {
namespace {

using testing::HasSubstr;
using testing::Not;

// raw x, raw y, pressure, time, stroke
using TPointTuple = std::tuple<int, int, int, int, int>;

// Flattens points into (raw x, raw y, pressure, time, stroke) tuples so a whole list compares in
// one EXPECT_EQ and a mismatch prints every value.
std::vector<TPointTuple> Tuples(const TPenPoints& points) {
    std::vector<TPointTuple> tuples;
    for (std::size_t i = 0; i < points.Count(); ++i) {
        const TPenPoint& p = points.Items(i);
        tuples.emplace_back(p.raw_x, p.raw_y, p.raw_p, p.raw_t, p.Stroke);
    }
    return tuples;
}

// Copies the characters one to one into bytes, the form AddDataBlock and the loaders take.
std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Plain pen data in the text form: samples whose values are easy to find in a log (7310x).
std::string PlainText(int samples, int firstTime = 1000) {
    // Each sample is written as x;y;pressure;time followed by a bar, so the text ends with a bar;
    // for i = 0 and the default start it gives 73100;73110;1;1000|, and the times step by 5 ms.
    std::string text;
    for (int i = 0; i < samples; ++i) {
        text += std::to_string(73100 + i % 10) + ";" + std::to_string(73110 + i % 10) + ";" +
                std::to_string(1 + i % 5) + ";" + std::to_string(firstTime + 5 * i) + "|";
    }
    return text;
}

class BiometricDataTest : public testing::Test {
protected:
    // Restores the key source and the SDK link table the tests replace, so a fake from one test
    // never reaches the next.
    void TearDown() override {
        SetBiometricKeySourceForTesting(nullptr);
        TabletSdkLinks() = {};
    }

    // No log line holds a pen value of the plain data below.
    void ExpectNoPenValuesInTheLog() const {
        // The three prefixes match the x values, the y values and the 73200 block used below, so
        // any logged coordinate shows up.
        const std::string log = environment_.LogText();
        for (const char* value : {"7310", "7311", "7320"}) {
            EXPECT_THAT(log, Not(HasSubstr(value)));
        }
    }

    // Settings environment made for each test; its LogText is what the log checks scan.
    test::SettingsEnvironment environment_;
};

TEST_F(BiometricDataTest, NormalisationCutsTheUnpressedEndsNumbersStrokesAndPacesTime) {
    // Each case adds raw samples, whose fifth field is the time, and gives the expected normalised
    // tuples and duration.
    struct Case {
        const char* name;
        TTabletModel model;
        std::vector<TPenSample> samples;
        std::vector<TPointTuple> normalized;
        int duration;
    };
    // In the first case the unpressed first and last samples are cut, the pressed run is stroke 1,
    // the unpressed sample inside is kept as stroke 0 and the next pressed one opens stroke 2;
    // times are the point index times 5 ms from the model's 200 a second, so the duration is the
    // last time, 20. In the second, 1000 / 133 is about 7.5 and rounds to a step of 8, giving 8,
    // 16 and 24.
    const Case cases[] = {
        {"pressures 0, 5, 7, 0, 3, 0 at 200 samples a second",
         tmWACOM_STU520,
         {{10, 10, 0, 0, 0},
          {11, 10, 5, 0, 7},
          {12, 10, 7, 0, 9},
          {13, 10, 0, 0, 15},
          {14, 10, 3, 0, 20},
          {15, 10, 0, 0, 25}},
         {{11, 10, 5, 5, 1}, {12, 10, 7, 10, 1}, {13, 10, 0, 15, 0}, {14, 10, 3, 20, 2}},
         20},
        {"a point at the origin without pressure is left out, 133 samples a second",
         tmGENERIC_TABLET_PC,
         {{5, 5, 2, 0, 0}, {0, 0, 0, 0, 1}, {6, 6, 0, 0, 2}, {7, 7, 4, 0, 3}},
         {{5, 5, 2, 8, 1}, {6, 6, 0, 16, 0}, {7, 7, 4, 24, 2}},
         24},
        {"the measured rate when the model has none: 4 points over 30 ms make 133",
         tmUNKNOWN,
         {{1, 1, 1, 0, 100}, {2, 2, 1, 0, 110}, {3, 3, 1, 0, 120}, {4, 4, 1, 0, 130}},
         {{1, 1, 1, 8, 1}, {2, 2, 1, 16, 1}, {3, 3, 1, 24, 1}, {4, 4, 1, 32, 1}},
         32},
        {"no rate at all: step 0, strokes still numbered",
         tmUNKNOWN,
         {{1, 1, 1, 0, 100}, {2, 2, 0, 0, 100}, {3, 3, 1, 0, 100}},
         {{1, 1, 1, 0, 1}, {2, 2, 0, 0, 0}, {3, 3, 1, 0, 2}},
         0},
        {"no pressure anywhere", tmWACOM_STU520, {{1, 1, 0, 0, 0}, {2, 2, 0, 0, 5}}, {}, 0},
        {"no points", tmWACOM_STU520, {}, {}, 0},
    };
    // In the third case 4 points over the 30 ms from 100 to 130 give 4000 / 30, about 133, and
    // again a step of 8; in the fourth every time is 100, so the rate and every time are 0; no
    // pressure at all, or no sample, normalises to nothing with duration 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBiometricData data;
        // Maxima and sizes are the same in every case, so only the model and the samples vary.
        data.SetModel(c.model);
        data.SetMaxX(100);
        data.SetMaxY(100);
        data.SetWidth(100);
        data.SetHeight(100);
        for (const TPenSample& sample : c.samples) {
            data.PenPoints().Add(sample);
        }
        EXPECT_EQ(Tuples(data.GetNormalizedPoints()), c.normalized);
        EXPECT_EQ(data.GetDuration(), c.duration);
        // Emptiness follows the samples alone: the no-pressure case normalises to nothing yet is
        // not empty.
        EXPECT_EQ(data.IsEmpty(), c.samples.empty());
    }
}

TEST_F(BiometricDataTest, TheMeasuredSampleRateCountsPointsNotIntervals) {
    TBiometricData data;
    EXPECT_EQ(data.GetDefaultSampleRate(), 0);
    // 201 samples 5 ms apart span 5000 to 6000, exactly one second.
    for (int i = 0; i <= 200; ++i) {
        data.PenPoints().Add(TPenSample{i, i, 1, 0, 5000 + 5 * i});
    }
    // Counting points gives 201; counting the 200 intervals would give 200.
    EXPECT_EQ(data.GetDefaultSampleRate(), 201);
    EXPECT_EQ(data.GetSampleRate(), 201); // the unknown model has no rate of its own
    data.SetModel(tmFUJITSU_Q550);
    // A model with a rate of its own overrides the measured one.
    EXPECT_EQ(data.GetSampleRate(), 100);

    TBiometricData sameTime;
    sameTime.PenPoints().Add(TPenSample{1, 1, 1, 0, 40});
    sameTime.PenPoints().Add(TPenSample{2, 2, 1, 0, 40});
    // Two points at the same time span zero ms, which gives a rate of 0.
    EXPECT_EQ(sameTime.GetDefaultSampleRate(), 0);

    // The fewest points that measure a rate beyond an int within 1 ms: the largest int stands for it.
    TBiometricData crowded;
    crowded.PenPoints().Add(TPenSample{1, 1, 1, 0, 0});
    // 2,147,484 points within 1 ms measure 2,147,484,000 a second, above INT_MAX of 2,147,483,647;
    // one point fewer would still fit.
    for (int i = 1; i < 2'147'484; ++i) {
        crowded.PenPoints().Add(TPenSample{1, 1, 1, 0, 1});
    }
    EXPECT_EQ(crowded.GetDefaultSampleRate(), INT_MAX);
}

TEST_F(BiometricDataTest, ScaledCoordinatesAndTheCaptureArea) {
    TBiometricData data;
    data.SetModel(tmWACOM_STU520);
    // Without a size set, the model's signature area.
    EXPECT_EQ(data.GetWidth(), 800);
    EXPECT_EQ(data.GetHeight(), 480);
    TPenPoint point;
    point.raw_x = 5;
    point.raw_y = 3;
    EXPECT_EQ(data.ScaledX(point), 0); // MaxX 0
    EXPECT_EQ(data.ScaledY(point), 0);
    // Scaling multiplies the raw value by the size and divides by the maximum: x is 5 * 5 / 10 =
    // 2.5 and y is 3 * 1 / 2 = 1.5, both rounded half to even.
    data.SetMaxX(10);
    data.SetMaxY(2);
    data.SetWidth(5);
    data.SetHeight(1);
    EXPECT_EQ(data.ScaledX(point), 2); // 2.5, to the even neighbour
    EXPECT_EQ(data.ScaledY(point), 2); // 1.5

    // A tablet PC's area comes from the settings of a temporary session.
    test::FakeMonitorSource monitors({{"P", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
    // 960 by 540 is half of the single monitor's 1920 by 1080 rectangle, not of its 1040-high
    // second one.
    TTablet tablet;
    tablet.SetModel(tmGENERIC_TABLET_PC);
    EXPECT_EQ(tablet.GetWidth(), 960);
    EXPECT_EQ(tablet.GetHeight(), 540);
}

TEST_F(BiometricDataTest, CryptedPointsAreDecipheredOnlyForTheOperation) {
    // The constructor argument is kept and read back as CreationValue below.
    TBiometricDataCrypted data(3);
    data.SetModel(tmWACOM_STU520);
    data.SetMaxX(100);
    data.SetMaxY(100);
    EXPECT_TRUE(data.IsEmpty());
    const std::vector<std::uint8_t> plain = Bytes(PlainText(4));
    // Adding a block ciphers it at once: the stored bytes differ from the plain ones but keep
    // their length.
    data.AddDataBlock(plain);
    // The second block has no trailing bar and starts with an unpressed sample, which ends the
    // first stroke once the blocks are joined.
    data.AddDataBlock(Bytes("5;5;0;2000|73200;73201;9;2005"));
    ASSERT_EQ(data.DataBlocks().Count(), 2U);
    EXPECT_NE(data.DataBlocks().Items(0).GetData(), plain);
    EXPECT_EQ(data.DataBlocks().Items(0).GetData().size(), plain.size());
    // Blocks but no points: not empty.
    EXPECT_EQ(data.PenPoints().Count(), 0U);
    EXPECT_FALSE(data.IsEmpty());

    const std::vector<TPointTuple> expected = {{73100, 73110, 1, 5, 1},  {73101, 73111, 2, 10, 1},
                                               {73102, 73112, 3, 15, 1}, {73103, 73113, 4, 20, 1},
                                               {5, 5, 0, 25, 0},         {73200, 73201, 9, 30, 2}};
    // All six samples of both blocks come back in order, paced at 5 ms from the model's rate, so
    // the duration below is the sixth time, 30.
    EXPECT_EQ(Tuples(data.GetNormalizedPoints()), expected);
    // The operation leaves the object locked and its deciphered points wiped again.
    EXPECT_TRUE(data.IsLocked());
    EXPECT_EQ(data.PenPoints().Count(), 0U);
    // Locked, the points are deciphered again for the next operation, and wiped after it.
    EXPECT_EQ(data.GetDuration(), 30);
    EXPECT_TRUE(data.IsLocked());
    EXPECT_EQ(data.PenPoints().Count(), 0U);
    EXPECT_EQ(data.CreationValue(), 3);

    // While it is being filled, an object with points of its own is not locked by an operation.
    TBiometricDataCrypted filling;
    // Points added directly, with no block, are what the operations read, so nothing is deciphered
    // or wiped.
    filling.PenPoints().Add(TPenSample{1, 1, 1, 0, 0});
    filling.GetNormalizedPoints();
    EXPECT_FALSE(filling.IsLocked());
    EXPECT_EQ(filling.PenPoints().Count(), 1U);
    ExpectNoPenValuesInTheLog();
}

TEST_F(BiometricDataTest, DecipheringUsesAllOfTheKeyAndFailsCleanlyWithAnother) {
    // A key of bytes 1 to 32, so every position holds a different value.
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<std::uint8_t>(i + 1);
    }
    // The source copies the current contents of key on each call, so calls after the flip below
    // see the changed byte.
    SetBiometricKeySourceForTesting([&](std::span<std::uint8_t> target) { std::ranges::copy(key, target.begin()); });
    TBiometricDataPersistent1 source;
    source.AddDataBlock(Bytes(PlainText(300)));
    // Saved as component text, with the blocks still ciphered.
    const std::string stored = source.SaveToString(false);

    // The same key reads the stored blocks.
    TBiometricDataPersistent1 sameKey;
    ASSERT_TRUE(sameKey.LoadFromString(stored));
    EXPECT_EQ(sameKey.GetNormalizedPoints().Count(), 300U);

    // A key that differs only in its last 16 bytes does not: RC4 takes all 32 bytes.
    key[31] ^= 0x80;
    TBiometricDataPersistent1 otherKey;
    // Loading succeeds because nothing is deciphered until an operation needs the points.
    ASSERT_TRUE(otherKey.LoadFromString(stored));
    EXPECT_THAT([&] { otherKey.GetNormalizedPoints(); },
                testing::ThrowsMessage<QOException>(HasSubstr("neither the binary nor the text form")));
    // Even a failed decipher leaves the object locked with no points.
    EXPECT_TRUE(otherKey.IsLocked());
    EXPECT_EQ(otherKey.PenPoints().Count(), 0U);

    // A loaded object has a random key of its own: its blocks fail the same way, and nothing is added.
    SetBiometricKeySourceForTesting(nullptr);
    TBiometricDataPersistent1 loaded;
    ASSERT_TRUE(loaded.LoadFromString(stored));
    std::string error;
    try {
        loaded.GetDuration();
    } catch (const QOException& e) {
        error = e.what();
    }
    EXPECT_THAT(error, HasSubstr("The plain pen data is in neither the binary nor the text form"));
    // The error names the failed forms but carries none of the plain text, neither a coordinate
    // nor a bar.
    EXPECT_THAT(error, Not(HasSubstr("731")));
    EXPECT_THAT(error, Not(HasSubstr("|")));
    EXPECT_TRUE(loaded.IsLocked());
    EXPECT_EQ(loaded.PenPoints().Count(), 0U);
    ExpectNoPenValuesInTheLog();
}

TEST_F(BiometricDataTest, EmptyBlocksAddNothingWhenDeciphered) {
    TBiometricDataCrypted data;
    // A block added with no data, placed before, between and after the filled ones.
    data.DataBlocks().Add();
    data.AddDataBlock(Bytes("1;2;3;40|4;5;6;45"));
    data.DataBlocks().Add();
    data.AddDataBlock(Bytes("7;8;9;50"));
    data.DataBlocks().Add();
    // No model rate is set, so the rate is measured: 3 points from 40 to 50 ms make 300 a second,
    // a step of 1000 / 300 rounded to 3, giving times 3, 6 and 9.
    EXPECT_EQ(Tuples(data.GetNormalizedPoints()),
              (std::vector<TPointTuple>{{1, 2, 3, 3, 1}, {4, 5, 6, 6, 1}, {7, 8, 9, 9, 1}}));
    EXPECT_TRUE(data.IsLocked());

    // A stored object of empty blocks alone deciphers to no point, whatever its key.
    TBiometricDataPersistent1 loaded;
    // Two items with no data, in the component text form.
    ASSERT_TRUE(loaded.LoadFromString("object TBiometricDataPersistent1\n  DataBlocks = <item end item end>\nend\n"));
    ASSERT_EQ(loaded.DataBlocks().Count(), 2U);
    // With no point the duration is 0, yet the operation still locks.
    EXPECT_EQ(loaded.GetDuration(), 0);
    EXPECT_TRUE(loaded.IsLocked());
    EXPECT_EQ(loaded.PenPoints().Count(), 0U);
}

TEST_F(BiometricDataTest, AnIncompleteCryptIsNotDeciphered) {
    TBiometricDataCrypted data;
    data.AddDataBlock(Bytes(PlainText(2)));
    // Marked incomplete, the blocks are not deciphered and the operation throws, still locking and
    // wiping.
    data.SetCryptCompleted(false);
    EXPECT_THAT([&] { data.GetNormalizedPoints(); }, testing::ThrowsMessage<QOException>("Crypt not completed"));
    EXPECT_TRUE(data.IsLocked());
    EXPECT_EQ(data.PenPoints().Count(), 0U);
    // Once marked complete, the same blocks decipher to both samples.
    data.SetCryptCompleted(true);
    EXPECT_EQ(data.GetNormalizedPoints().Count(), 2U);
}

// A stored object as each form carries it.
struct TStoredForm {
    const char* name;
    // Writes the component in this form.
    std::function<std::string(const TSerializableComponent&)> save;
    // What LoadFromString must report through its second argument.
    bool compressed;
};

TEST_F(BiometricDataTest, EveryStoredFormCarriesTheObject) {
    SetBiometricKeySourceForTesting([](std::span<std::uint8_t> target) { std::ranges::fill(target, 0x5A); });
    TBiometricDataPersistent1 source(1);
    source.SetName("Signature1");
    source.SetModel(tmWACOM_DTU1141);
    source.SetMaxPress(1023);
    source.SetMaxX(25400);
    source.SetMaxY(15200);
    source.SetWidth(640);
    source.SetHeight(384);
    source.SetScreenWidth(1920);
    // A comma decimal is kept as written; the blank Y value reads back empty and is not written at
    // all.
    source.SetScalingValueX("1,25");
    source.SetScalingValueY("   ");
    source.SetSignerName("Mario Rossi è");
    source.SetExtraDataType(edPhoto);
    source.SetExtraData({0xFF, 0xD8, 0x00, 0x10});
    source.PenPoints().Add(TPenSample{73101, 73102, 7, 0, 0});
    // A point whose values are all zero, which the text form stores as an empty item.
    source.PenPoints().Add(TPenSample{0, 0, 0, 0, 0});
    source.AddDataBlock(Bytes(PlainText(3)));

    const TStoredForm forms[] = {
        {"XML",
         [](const TSerializableComponent& c) {
             std::ostringstream out;
             c.SaveToXmlStream(out);
             return out.str();
         },
         false},
        {"component text", [](const TSerializableComponent& c) { return c.SaveToString(false); }, false},
        {"compressed", [](const TSerializableComponent& c) { return c.SaveToString(true); }, true},
    };
    for (const TStoredForm& form : forms) {
        SCOPED_TRACE(form.name);
        const std::string stored = form.save(source);
        TBiometricDataPersistent1 loaded;
        // Starts opposite to the expected answer, so the check below proves LoadFromString set it.
        bool wasCompressed = !form.compressed;
        // The same loader reads the XML form as well as both text forms.
        ASSERT_TRUE(loaded.LoadFromString(stored, wasCompressed));
        EXPECT_EQ(wasCompressed, form.compressed);
        EXPECT_EQ(loaded.Name(), "Signature1");
        EXPECT_EQ(loaded.GetModel(), tmWACOM_DTU1141);
        EXPECT_EQ(std::make_tuple(loaded.GetMaxPress(), loaded.GetMaxX(), loaded.GetMaxY()),
                  std::make_tuple(1023, 25400, 15200));
        EXPECT_EQ(
            std::make_tuple(loaded.GetWidth(), loaded.GetHeight(), loaded.GetScreenWidth(), loaded.GetScreenHeight()),
            std::make_tuple(640, 384, 1920, 0));
        EXPECT_EQ(loaded.GetScalingValueX(), "1,25");
        EXPECT_EQ(loaded.GetScalingValueY(), "");
        EXPECT_EQ(loaded.GetSignerName(), "Mario Rossi è");
        EXPECT_EQ(loaded.GetExtraDataType(), edPhoto);
        EXPECT_EQ(loaded.GetExtraData(), (TBytes{0xFF, 0xD8, 0x00, 0x10}));
        EXPECT_EQ(Tuples(loaded.PenPoints()), Tuples(source.PenPoints()));
        ASSERT_EQ(loaded.DataBlocks().Count(), 1U);
        // The block is carried still ciphered, byte for byte.
        EXPECT_EQ(loaded.DataBlocks().Items(0).GetData(), source.DataBlocks().Items(0).GetData());
    }

    // Defaults are not written: a fresh object stores its model, sizes and empty collections only.
    const std::string fresh = TBiometricDataPersistent1().SaveToString(false);
    // Zero model and size values are written anyway, unlike the source's zero screen height and
    // blank scaling value.
    EXPECT_EQ(fresh, "object TBiometricDataPersistent1\n"
                     "  Model = tmUNKNOWN\n"
                     "  MaxPress = 0\n"
                     "  MaxX = 0\n"
                     "  MaxY = 0\n"
                     "  Width = 0\n"
                     "  Height = 0\n"
                     "  PenPoints = <>\n"
                     "  DataBlocks = <>\n"
                     "end\n");
    const std::string text = source.SaveToString(false);
    // Extra data is written as hex inside braces, on its own indented line.
    EXPECT_THAT(text, HasSubstr("ExtraData = {\n    FFD80010}"));
    EXPECT_THAT(text, HasSubstr("ExtraDataType = edPhoto"));
    EXPECT_THAT(text, Not(HasSubstr("ScalingValueY")));
    EXPECT_THAT(text, Not(HasSubstr("ScreenHeight")));
    // The point at the origin stores no value at all.
    EXPECT_THAT(text, HasSubstr("    item\n    end>"));
    ExpectNoPenValuesInTheLog();
}

TEST_F(BiometricDataTest, AStoredFormBeyond32MiBIsRefusedAndChangesNothing) {
    // Just over the cap once inflated; the settings objects' cap would take it.
    std::string text = "object TBiometricDataPersistent1\n  SignerName = '";
    const std::string end = "'\nend\n";
    // The filler is sized so the whole text is 32 * 1024 * 1024 + 1 = 33,554,433 bytes, one over
    // the cap.
    text.append(32u * 1024 * 1024 + 1 - text.size() - end.size(), 'a');
    text += end;
    const struct {
        const char* name;
        std::string stored;
        const char* error;
    } cases[] = {
        {"component text", text, "The stored form is larger than 33554432 bytes; refused"},
        {"compressed", ZlibCompress(text), "The compressed data inflate to more than 33554432 bytes; refused"},
    };
    for (const auto& form : cases) {
        SCOPED_TRACE(form.name);
        TBiometricDataPersistent1 data;
        data.SetSignerName("kept");
        data.AddDataBlock(Bytes(PlainText(2)));
        // Both forms throw before the object changes; the compressed one is refused by the size it
        // would inflate to.
        EXPECT_THAT([&] { data.LoadFromString(form.stored); }, testing::ThrowsMessage<QOException>(form.error));
        // The earlier signer name and block survive, and the block still deciphers to both
        // samples.
        EXPECT_EQ(data.GetSignerName(), "kept");
        ASSERT_EQ(data.DataBlocks().Count(), 1U);
        EXPECT_EQ(data.GetNormalizedPoints().Count(), 2U);
    }
}

TEST_F(BiometricDataTest, ALongSignatureWithAPhotoLoads) {
    // Two minutes at the fastest pads' 200 Hz in a few dozen blocks, kept also as points, and a photo of 2 MB.
    constexpr int kSamples = 24'000;
    constexpr int kBlocks = 48;
    TBiometricDataPersistent1 source;
    for (int block = 0; block < kBlocks; ++block) {
        // Each block holds 500 samples and starts 2,500 ms after the previous one, so the times
        // run on at 5 ms across all 48 blocks.
        source.AddDataBlock(Bytes(PlainText(kSamples / kBlocks, 1000 + block * 5 * (kSamples / kBlocks))));
    }
    for (int i = 0; i < kSamples; ++i) {
        // The same 24,000 samples are also kept as points, at pressure 1023.
        source.PenPoints().Add(TPenSample{25000 + i % 400, 15000 + i % 200, 1023, 120000 + 5 * i, 0});
    }
    // 2,000,000 bytes in a pattern repeating every 251 bytes, compared whole after loading.
    TBytes photo(2u * 1000 * 1000);
    for (std::size_t i = 0; i < photo.size(); ++i) {
        photo[i] = static_cast<std::uint8_t>(i * 7 % 251);
    }
    source.SetExtraDataType(edPhoto);
    source.SetExtraData(photo);
    for (const bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "component text");
        const std::string stored = source.SaveToString(compress);
        TBiometricDataPersistent1 loaded;
        // Loaded without the compression flag, so the loader itself finds which form it has.
        ASSERT_TRUE(loaded.LoadFromString(stored));
        EXPECT_EQ(loaded.DataBlocks().Count(), static_cast<std::size_t>(kBlocks));
        EXPECT_EQ(loaded.PenPoints().Count(), static_cast<std::size_t>(kSamples));
        EXPECT_EQ(loaded.GetExtraData(), photo);
    }
}

// Reports the connection through a flag the test owns, so a test can unplug the pad between calls.
class FakeSdkManager : public ITabletSdkManager {
public:
    explicit FakeSdkManager(bool& connected) : connected_(connected) {}
    bool IsConnected() override { return connected_; }

private:
    bool& connected_;
};

TEST_F(BiometricDataTest, STUTabletsReachThePadThroughTheirLibraryOrTheSdk) {
    // Nothing filled: the older library is missing and there is no SDK.
    TSTUTablet older;
    older.SetModel(tmWACOM_STU520);
    EXPECT_FALSE(older.IsConnected());
    // With no link filled, the older model's Prepare throws the missing status and logs it.
    EXPECT_THAT([&] { older.Prepare(); }, testing::ThrowsMessage<QOException>("Wacom STU SDK : wstuMissing"));
    EXPECT_THAT(environment_.LogText(), HasSubstr("LoadSTUSDK :wstuMissing"));
    TSTUTablet newer;
    newer.SetModel(tmWACOM_STU430);
    EXPECT_FALSE(newer.IsConnected());
    EXPECT_FALSE(newer.IsAvailable());
    // This model does not use the older library, and with no SDK manager factory it cannot
    // prepare.
    EXPECT_THAT([&] { newer.Prepare(); }, testing::ThrowsMessage<QOException>(HasSubstr("No tablet SDK is available")));

    // The older library is loaded when it is not yet, or was missing; only a ready one passes.
    TWacomSTUStatus status = wstuUndefined;
    TWacomSTUStatus afterLoad = wstuReady;
    int loads = 0;
    bool libraryConnected = true;
    TabletSdkLinks().STUTabletCoreStatus = [&] {
        return status;
    };
    TabletSdkLinks().LoadSTUTabletCore = [&] {
        ++loads;
        return status = afterLoad;
    };
    TabletSdkLinks().STUTabletCoreIsConnected = [&] {
        return libraryConnected;
    };
    // The status is undefined, so Prepare loads once and the status becomes ready; the second
    // Prepare sees ready and loads nothing.
    older.Prepare();
    EXPECT_EQ(loads, 1);
    older.Prepare();
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(older.IsConnected());
    EXPECT_TRUE(older.IsAvailable());
    // An incompatible library is not loaded again; Prepare just throws its status.
    status = wstuIncompatible;
    EXPECT_THAT([&] { older.Prepare(); }, testing::ThrowsMessage<QOException>("Wacom STU SDK : wstuIncompatible"));
    EXPECT_EQ(loads, 1);
    // A missing library is loaded again, here ending incompatible, so this Prepare throws too.
    status = wstuMissing;
    afterLoad = wstuIncompatible;
    EXPECT_THAT([&] { older.Prepare(); }, testing::ThrowsMessage<QOException>("Wacom STU SDK : wstuIncompatible"));
    EXPECT_EQ(loads, 2);

    // The other pads, and the older ones when the settings say so, go through one SDK manager per tablet.
    bool padConnected = true;
    int managers = 0;
    // Each call makes a manager bound to padConnected and counts it.
    TabletSdkLinks().CreateSdkManager = [&] {
        ++managers;
        return std::make_unique<FakeSdkManager>(padConnected);
    };
    EXPECT_FALSE(newer.IsConnected()); // before Prepare
    newer.Prepare();
    // A second Prepare keeps the manager the first one made.
    newer.Prepare();
    EXPECT_EQ(managers, 1);
    EXPECT_TRUE(newer.IsConnected());
    padConnected = false;
    // Availability follows the manager's live answer.
    EXPECT_FALSE(newer.IsAvailable());

    const auto session = TQoMemorySession::Create();
    // With this expert option on, the older model also takes an SDK manager, and its own library
    // is not loaded again.
    session->GetSettingOptions().SetEXPERT_WACOM_MANAGE_OLDSTU_WITH_NEW_SDK(true);
    older.Prepare();
    EXPECT_EQ(managers, 2);
    EXPECT_EQ(loads, 2);
    EXPECT_NE(older.SdkManager(), nullptr);
}

// Hands back the test's device list on every call, so edits between calls change what the tablet
// sees.
class FakeHidDevices : public IHidDeviceList {
public:
    std::vector<THidDeviceId> Devices() override { return devices; }
    std::vector<THidDeviceId> devices;
};

TEST_F(BiometricDataTest, ATabletIsConnectedWhenItsUsbDeviceIsAttachedAndAvailableWithItsScreen) {
    FakeHidDevices hid;
    TTablet tablet;
    tablet.SetHidDeviceList(&hid);
    tablet.SetModel(tmGENERIC_TABLET_PC); // no USB ids: always connected
    EXPECT_TRUE(tablet.IsConnected());
    tablet.SetModel(tmWACOM_DTU1031X);
    EXPECT_FALSE(tablet.IsConnected());
    // This id pair alone does not match the model; only adding the second pair does.
    hid.devices = {{0x056A, 0x00FB}};
    EXPECT_FALSE(tablet.IsConnected());
    hid.devices.push_back({0x056A, 0x032F});
    EXPECT_TRUE(tablet.IsConnected());

    // A pen display needs a monitor of its own.
    test::FakeMonitorSource monitors({{"P", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}});
    // With only the one monitor flagged true, the pen display has no screen of its own.
    EXPECT_FALSE(tablet.IsAvailable());
    // A second monitor, flagged false, is enough.
    monitors.Monitors.push_back({"T", {1920, 0, 2944, 600}, {1920, 0, 2944, 600}, false});
    EXPECT_TRUE(tablet.IsAvailable());
    tablet.SetModel(tmWACOM_INTUOS); // neither a tablet PC nor a pen display
    monitors.Monitors.pop_back();
    // This model needs no monitor, so removing the second one keeps it available.
    EXPECT_TRUE(tablet.IsAvailable());
}

TEST_F(BiometricDataTest, TheStartUpStepNamesTheCurrentStoredForm) {
    // No stored-form factory is named before the start-up step.
    EXPECT_EQ(CurrentBiometricDataClass(), nullptr);
    BiometricDataStartUp();
    ASSERT_NE(CurrentBiometricDataClass(), nullptr);
    // The factory takes the creation value and makes the persistent class.
    const std::unique_ptr<TBiometricDataCrypted> data = CurrentBiometricDataClass()(7);
    EXPECT_EQ(data->Properties().ClassName(), "TBiometricDataPersistent1");
    EXPECT_EQ(data->CreationValue(), 7);
    BiometricDataShutDown();
    // Shutdown clears the factory, leaving the state as this test found it.
    EXPECT_EQ(CurrentBiometricDataClass(), nullptr);
}

} // namespace
} // namespace qo
