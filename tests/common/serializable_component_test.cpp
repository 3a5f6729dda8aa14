/*
 * Tests saving and loading a TSerializableComponent in three forms: component text,
 * zlib-compressed text and XML, through strings, streams and files. TTestSettings reaches one
 * property of each kind through Get/Set accessors and keeps a collection of TTestPoint items. Fill
 * sets values that each form must carry exactly, and ExpectSame compares name, plain values and
 * items. Further tests check that faulty or oversized input throws a QOException with a telling
 * message and leaves the object unchanged, and that saving refuses values no form can carry.
 */
#include "common/serializable_component.h"

#include "common/qo_exception.h"
#include "support/temp_environment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <tuple>

namespace qo {
namespace {

using testing::HasSubstr;

enum class TTestMode { tmOff, tmSlow, tmFast };
// The order follows the enumerators, so index 0 names tmOff; the specialization below hands these
// names to the library.
constexpr std::string_view kTestModeNames[] = {"tmOff", "tmSlow", "tmFast"};

} // namespace

template <> struct EnumNameTable<TTestMode> {
    static constexpr std::span<const std::string_view> Names = kTestModeNames;
};

namespace {

class TTestPoint : public TCollectionItem {
public:
    static const TPropertyTable& ClassProperties();
    const TPropertyTable& Properties() const override { return ClassProperties(); }

    // Returns a tuple of the item's values so that whole collections can be compared as vectors of
    // tuples.
    auto Tie() const { return std::tie(x_, label_, mode_); }

    int x_ = 0;
    std::string label_;
    TTestMode mode_ = TTestMode::tmOff;
};

const TPropertyTable& TTestPoint::ClassProperties() {
    static constexpr TPropertyRow kRows[] = {
        Property<&TTestPoint::x_>("x").Default(0), Property<&TTestPoint::label_>("label"),
        Property<&TTestPoint::mode_>("mode", kTestModeNames), // names given instead of the table's
    };
    static const TPropertyTable table("TTestPoint", kRows);
    return table;
}

using TTestPoints = TTypedCollection<TTestPoint>;

// The defaulted == compares all plain values at once in ExpectSame.
struct TTestValues {
    int count = 0;
    bool enabled = false;
    std::string caption;
    TTestMode mode = TTestMode::tmOff;
    double ratio = 0;
    TBytes data;
    std::uint8_t small = 0;
    bool operator==(const TTestValues&) const = default;
};

// A settings-like object with one property of every kind, read and written through accessors named as
// the settings object names them.
class TTestSettings : public TSerializableComponent {
public:
    static const TPropertyTable& ClassProperties();
    const TPropertyTable& Properties() const override { return ClassProperties(); }

    int GetCOUNT() const { return values_.count; }
    void SetCOUNT(int value) { values_.count = value; }
    bool GetENABLED() const { return values_.enabled; }
    void SetENABLED(bool value) { values_.enabled = value; }
    const std::string& GetCAPTION() const { return values_.caption; }
    void SetCAPTION(const std::string& value) { values_.caption = value; }
    TTestMode GetMODE() const { return values_.mode; }
    void SetMODE(TTestMode value) { values_.mode = value; }
    double GetRATIO() const { return values_.ratio; }
    void SetRATIO(double value) { values_.ratio = value; }
    TBytes GetDATA() const { return values_.data; }
    void SetDATA(TBytes value) { values_.data = std::move(value); }
    std::uint8_t GetSMALL() const { return values_.small; }
    void SetSMALL(std::uint8_t value) { values_.small = value; }

    TTestValues values_;
    // Kept outside values_, so items are compared separately through Points().
    TTestPoints points_;

    // Copies each item's tuple in index order, so two collections compare equal only with the same
    // items in the same order.
    std::vector<std::tuple<int, std::string, TTestMode>> Points() const {
        std::vector<std::tuple<int, std::string, TTestMode>> points;
        for (std::size_t i = 0; i < points_.Count(); ++i) {
            points.emplace_back(points_.Items(i).Tie());
        }
        return points;
    }
};

const TPropertyTable& TTestSettings::ClassProperties() {
    // QO_PROPERTY rows reach the values through the GetNAME and SetNAME accessors above, while
    // POINTS is bound straight to the member.
    static constexpr TPropertyRow kRows[] = {
        QO_PROPERTY(TTestSettings, COUNT),   QO_PROPERTY(TTestSettings, ENABLED),
        QO_PROPERTY(TTestSettings, CAPTION), QO_PROPERTY(TTestSettings, MODE),
        QO_PROPERTY(TTestSettings, RATIO),   QO_PROPERTY(TTestSettings, DATA),
        QO_PROPERTY(TTestSettings, SMALL),   Property<&TTestSettings::points_>("POINTS"),
    };
    static const TPropertyTable table("TTestSettings", kRows);
    return table;
}

// Values that each form has to carry exactly: quotes, line breaks, blanks at both ends, characters
// outside ASCII (one beyond the 16-bit range), a text long enough to be split, every byte value.
void Fill(TTestSettings& settings) {
    settings.SetName("Settings");
    // The lowest int, written this way because the literal 2147483648 does not fit in an int
    // before negation.
    settings.values_.count = -2147483647 - 1;
    settings.values_.enabled = true;
    settings.values_.caption = "  it's \"quoted\"\r\nè € 😀 <tag> & " + std::string(70, 'x') + "\t ";
    settings.values_.mode = TTestMode::tmFast;
    // 0.1 has no exact binary value, so it survives a round trip only if every form writes the
    // double exactly.
    settings.values_.ratio = 0.1;
    for (int b = 0; b < 256; ++b) {
        settings.values_.data.push_back(static_cast<std::uint8_t>(b));
    }
    settings.values_.small = 255;
    auto& first = settings.points_.Add();
    first.x_ = 7;
    first.label_ = "first";
    first.mode_ = TTestMode::tmSlow;
    // The middle item keeps every default, so it stores no values that differ from them, yet it
    // must still come back as an item.
    settings.points_.Add(); // all at their defaults
    auto& third = settings.points_.Add();
    third.x_ = -1;
    third.label_ = "   ";
}

void ExpectSame(const TTestSettings& expected, const TTestSettings& actual) {
    EXPECT_EQ(expected.Name(), actual.Name());
    EXPECT_EQ(expected.values_, actual.values_);
    EXPECT_EQ(expected.Points(), actual.Points());
}

// compressBound gives the worst-case output size; compress2 writes the stream and reduces size to
// the bytes used, which the resize keeps.
std::string CompressWithZlib(const std::string& text, int level = Z_BEST_COMPRESSION) {
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string compressed(size, '\0');
    EXPECT_EQ(Z_OK, compress2(reinterpret_cast<Bytef*>(compressed.data()), &size,
                              reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), level));
    compressed.resize(size);
    return compressed;
}

// The caller passes the expected size, since uncompress needs the whole output buffer up front;
// the resize keeps only the length actually written.
std::string Uncompress(const std::string& compressed, std::size_t size) {
    std::string text(size, '\0');
    uLongf length = size;
    EXPECT_EQ(Z_OK, uncompress(reinterpret_cast<Bytef*>(text.data()), &length,
                               reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()));
    text.resize(length);
    return text;
}

struct TFormCase {
    const char* form;
    bool expectCompressed;
};

class SerialFormTest : public testing::TestWithParam<TFormCase> {};

TEST_P(SerialFormTest, RoundTripsEveryPropertyKind) {
    TTestSettings original;
    Fill(original);
    const std::string form = GetParam().form;
    std::string stored;
    if (form == "xml") {
        std::ostringstream stream;
        original.SaveToXmlStream(stream);
        stored = stream.str();
    } else {
        stored = original.SaveToString(form == "compressed");
    }

    TTestSettings loaded;
    // An item the stored form does not have, so ExpectSame fails unless loading replaces the
    // collection instead of appending to it.
    loaded.points_.Add().label_ = "replaced on load";
    // Starts at the opposite of the expected answer, so the check below proves LoadFromString set
    // the flag.
    bool wasCompressed = !GetParam().expectCompressed;
    ASSERT_TRUE(loaded.LoadFromString(stored, wasCompressed));
    EXPECT_EQ(GetParam().expectCompressed, wasCompressed);
    ExpectSame(original, loaded);
}

INSTANTIATE_TEST_SUITE_P(Forms, SerialFormTest,
                         testing::Values(TFormCase{"text", false}, TFormCase{"compressed", true},
                                         TFormCase{"xml", false}),
                         [](const auto& info) { return std::string(info.param.form); });

TEST(SerializableComponentTest, CompressedFormIsTheZlibStreamOfTheText) {
    TTestSettings settings;
    Fill(settings);
    const std::string text = settings.SaveToString(false);
    const std::string compressed = settings.SaveToString(true);
    EXPECT_EQ(text, Uncompress(compressed, text.size()));
    // These two bytes are the zlib header, and the second one pins the best-compression level that
    // SaveToString uses.
    EXPECT_EQ(0x78, static_cast<unsigned char>(compressed[0]));
    EXPECT_EQ(0xDA, static_cast<unsigned char>(compressed[1])) << "level 9 header";
}

TEST(SerializableComponentTest, LoadsTheFormThatZlibMadeAndEveryFormByItsBeginning) {
    // CRLF line ends, an enumeration value in capitals and the character codes #13#10 between
    // quoted parts must all load; the caption comes back as "a\r\nb".
    const std::string text =
        "object Imported: TTestSettings\r\n  COUNT = 42\r\n  MODE = TMSLOW\r\n  CAPTION = 'a'#13#10'b'\r\nend\r\n";
    const struct {
        const char* name;
        std::string stored;
        bool compressed;
    } cases[] = {
        {"text", text, false},
        {"zlib level 1", CompressWithZlib(text, 1), true},
        {"zlib level 9", CompressWithZlib(text), true},
        {"xml in capitals",
         "<?XML version=\"1.0\"?><TTestSettings Name=\"Imported\"><COUNT>42</COUNT>"
         "<MODE>tmSlow</MODE><CAPTION>a&#13;\nb</CAPTION></TTestSettings>",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTestSettings settings;
        bool wasCompressed = !c.compressed;
        // The form is found from the stored bytes alone: zlib at either level, plain text, or XML
        // even with "<?XML" in capitals.
        settings.LoadFromString(c.stored, wasCompressed);
        EXPECT_EQ(c.compressed, wasCompressed);
        EXPECT_EQ("Imported", settings.Name());
        EXPECT_EQ(42, settings.values_.count);
        EXPECT_EQ(TTestMode::tmSlow, settings.values_.mode);
        EXPECT_EQ("a\r\nb", settings.values_.caption);
    }
}

// The text with collections nested the given number of levels inside its first item.
std::string DeeplyNestedText(const std::string& opening, int levels) {
    // Cuts the text before the last "    end>", then opens the given number of nested collections
    // and closes them again. With 2 levels it appends "DEEP = <\nitem\n" twice and "end>\n" twice,
    // then "    end>\nend\n".
    std::string text = opening.substr(0, opening.rfind("    end>"));
    for (int i = 0; i < levels; ++i) {
        text += "DEEP = <\nitem\n";
    }
    for (int i = 0; i < levels; ++i) {
        text += "end>\n";
    }
    return text + "    end>\nend\n";
}

TEST(SerializableComponentTest, AFaultyInputChangesNothingAndSaysWhatIsWrong) {
    const std::string good =
        "object Other: TTestSettings\n  COUNT = 5\n  POINTS = <\n    item\n      x = 9\n    end>\n";
    // The first item is complete and the second is open, so a fault in the next line is reported
    // for item 2.
    const std::string twoPoints = "object TTestSettings\n  POINTS = <\n    item\n      x = 9\n    end\n    item\n";
    const struct {
        const char* name;
        std::string stored;
        const char* message;
        // For values such as "five", "256" and "73105", whose text must stay out of the message.
        const char* hidden = nullptr; // a stored value that the message must not show
    } cases[] = {
        {"text syntax", good + "  CAPTION 'no equals'\nend\n", "Syntax error in the component text at line 7"},
        {"compressed text syntax", CompressWithZlib(good + "  CAPTION = 'open\nend\n"),
         "Syntax error in the component text at line 7: unterminated text"},
        {"text cut short", good, "Syntax error in the component text at line 7"},
        {"xml syntax", "<?xml version=\"1.0\"?><TTestSettings><COUNT>5</COUNT><CAPTION>", "XML form cannot be read"},
        {"unknown property", good + "  COLOUR = 3\nend\n", "has no property \"COLOUR\""},
        {"wrong kind", good + "  ENABLED = 1\nend\n",
         "The property \"ENABLED\" of TTestSettings takes a Boolean value, not a number"},
        {"wrong kind in xml", "<?xml version=\"1.0\"?><TTestSettings><COUNT>five</COUNT></TTestSettings>",
         "The property \"COUNT\" of TTestSettings takes an integer value, not a text that reads as one", "five"},
        {"out of range", good + "  SMALL = 256\nend\n",
         "The property \"SMALL\" of TTestSettings takes integers from 0 to 255", "256"},
        {"out of range in an item", twoPoints + "      x = 4294967296\n    end>\nend\n",
         "The property \"x\" of TTestPoint in item 2 of \"POINTS\" takes integers from -2147483648 to 2147483647",
         "4294967296"},
        {"wrong kind in an item in xml",
         "<?xml version=\"1.0\"?><TTestSettings><POINTS><item><x>9</x></item><item><x>73105x</x></item></POINTS>"
         "</TTestSettings>",
         "The property \"x\" of TTestPoint in item 2 of \"POINTS\" takes an integer value", "73105"},
        {"unknown property in an item", twoPoints + "      y = 1\n    end>\nend\n",
         "The class TTestPoint in item 2 of \"POINTS\" has no property \"y\""},
        {"invalid name", "object 1x: TTestSettings\nend\n", "expected the component's name or class"},
        {"damaged compressed form", CompressWithZlib(good).substr(0, 20), "cut short"},
        {"compressed text nested too deep", CompressWithZlib(DeeplyNestedText(good, 100000)),
         "collections are nested deeper than 64 levels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTestSettings settings;
        Fill(settings);
        TTestSettings untouched;
        Fill(untouched);
        // Loading is repeated for the hidden check, since each throw has to be caught and matched
        // separately.
        EXPECT_THAT([&] { settings.LoadFromString(c.stored); },
                    testing::ThrowsMessage<QOException>(HasSubstr(c.message)));
        if (c.hidden != nullptr) {
            EXPECT_THAT([&] { settings.LoadFromString(c.stored); },
                        testing::ThrowsMessage<QOException>(testing::Not(HasSubstr(c.hidden))));
        }
        // The loaded object was filled first and must still equal a fresh Fill, name included, so
        // a failed load applies nothing.
        ExpectSame(untouched, settings);
    }
}

TEST(SerializableComponentTest, ACollectionHoldsAtMost65536Items) {
    // All items go on one line as "item end ", since the text form does not need line breaks
    // between items.
    const auto text = [](std::size_t items) {
        std::string stored = "object TTestSettings\n  POINTS = <";
        for (std::size_t i = 0; i < items; ++i) {
            stored += "item end ";
        }
        return stored + ">\nend\n";
    };
    const auto xml = [](std::size_t items) {
        std::string stored = "<?xml version=\"1.0\"?><TTestSettings><POINTS>";
        for (std::size_t i = 0; i < items; ++i) {
            stored += "<item><x>1</x></item>";
        }
        return stored + "</POINTS></TTestSettings>";
    };
    const struct {
        const char* name;
        std::function<std::string(std::size_t)> form;
    } forms[] = {
        {"component text", text},
        {"compressed",
         [&](std::size_t items) {
             return CompressWithZlib(text(items));
         }},
        {"XML", xml},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        TTestSettings settings;
        // 65536 items load; one more is refused with this exact message and leaves the filled
        // object unchanged.
        settings.LoadFromString(form.form(65536));
        EXPECT_EQ(settings.points_.Count(), 65536U);

        TTestSettings refused;
        Fill(refused);
        EXPECT_THAT(
            [&] { refused.LoadFromString(form.form(65537)); },
            testing::ThrowsMessage<QOException>("The collection \"POINTS\" holds more than 65536 items; refused"));
        TTestSettings untouched;
        Fill(untouched);
        ExpectSame(untouched, refused);
    }
}

// 33 MiB of spaces compressed at level 1 still loads, while 65 MiB of caption exceeds the
// 67108864-byte (64 MiB) cap on the inflated size; the rejected load keeps "kept".
TEST(SerializableComponentTest, RefusesAnInputThatInflatesBeyondTheLimit) {
    // 33 MiB (of layout, cheap to read) is beyond the narrower cap of the biometric objects, not beyond a settings
    // object's.
    const std::string large =
        "object TTestSettings\n  CAPTION = 'read'" + std::string(33 * 1024 * 1024, ' ') + "\nend\n";
    TTestSettings loaded;
    loaded.LoadFromString(CompressWithZlib(large, 1));
    EXPECT_EQ("read", loaded.values_.caption);

    const std::string huge = "object TTestSettings\n  CAPTION = '" + std::string(65 * 1024 * 1024, 'a') + "'\nend\n";
    TTestSettings settings;
    settings.values_.caption = "kept";
    EXPECT_THAT([&] { settings.LoadFromString(CompressWithZlib(huge, 1)); },
                testing::ThrowsMessage<QOException>(HasSubstr("inflate to more than 67108864 bytes")));
    EXPECT_EQ("kept", settings.values_.caption);
}

TEST(SerializableComponentTest, AnUnknownEnumerationMemberIsSkippedAndTheRestLoads) {
    const std::string stored[] = {
        "object TTestSettings\n  MODE = tmWarp\n  COUNT = 3\n  POINTS = <\n    item\n      mode = tmGone\n"
        "      x = 4\n    end>\nend\n",
        "<?xml version=\"1.0\"?><TTestSettings><MODE>tmWarp</MODE><COUNT>3</COUNT>"
        "<POINTS><item><mode>tmGone</mode><x>4</x></item></POINTS></TTestSettings>",
    };
    for (const std::string& form : stored) {
        SCOPED_TRACE(form);
        TTestSettings settings;
        settings.values_.mode = TTestMode::tmSlow;
        settings.LoadFromString(form);
        // The unknown member tmWarp is skipped, so MODE keeps its earlier tmSlow, and the
        // properties after it still load.
        EXPECT_EQ(TTestMode::tmSlow, settings.values_.mode);
        EXPECT_EQ(3, settings.values_.count);
        ASSERT_EQ(1u, settings.points_.Count());
        // In the item the unknown member leaves mode at its default tmOff, while x after it loads.
        EXPECT_EQ(TTestMode::tmOff, settings.points_.Items(0).mode_);
        EXPECT_EQ(4, settings.points_.Items(0).x_);
    }
}

TEST(SerializableComponentTest, ValuesThatNoFormCanCarryAreLeftOutOrRefusedOnSave) {
    TTestSettings settings;
    // Such a value is left out on save rather than refused, while COUNT, which has no default, is
    // written even at 0.
    settings.values_.mode = static_cast<TTestMode>(-1); // "no member", as the settings readers answer
    const std::string text = settings.SaveToString(false);
    EXPECT_THAT(text, testing::Not(HasSubstr("MODE")));
    EXPECT_THAT(text, HasSubstr("COUNT = 0"));

    settings.values_.ratio = std::numeric_limits<double>::quiet_NaN();
    // NaN cannot be carried by any form, so saving throws instead.
    EXPECT_THROW(settings.SaveToString(false), QOException);
}

TEST(SerializableComponentTest, PropertiesAtTheirDefaultAreNotWritten) {
    TTestSettings settings;
    settings.points_.Add().label_ = "a";
    settings.points_.Add().x_ = 1;
    const std::string text = settings.SaveToString(false);
    // x is left out at its default 0, but label and mode have no default and are written even when
    // empty or tmOff.
    EXPECT_THAT(text, HasSubstr("    item\n      label = 'a'\n      mode = tmOff\n    end\n    item\n      x = 1\n"));
}

TEST(SerializableComponentTest, SetNameIgnoresUnderscoreOneAndRefusesWhatIsNoIdentifier) {
    TTestSettings settings;
    settings.SetName("First");
    // "_1" is ignored and the earlier name stays, while "" clears the name.
    settings.SetName("_1");
    EXPECT_EQ("First", settings.Name());
    settings.SetName("");
    EXPECT_EQ("", settings.Name());
    settings.SetName("_2nd");
    EXPECT_EQ("_2nd", settings.Name());
    // Text that is no identifier throws and keeps the previous name.
    EXPECT_THROW(settings.SetName("two words"), QOException);
    EXPECT_EQ("_2nd", settings.Name());

    // A stored component without a name clears the name; the unnamed text form has no colon.
    const std::string unnamed = TTestSettings().SaveToString(false);
    EXPECT_TRUE(unnamed.starts_with("object TTestSettings\n"));
    // Loading a stored component with no name clears the current name.
    settings.LoadFromString(unnamed);
    EXPECT_EQ("", settings.Name());
}

TEST(SerializableComponentTest, SaveToFileChoosesTheFormByTheExtensionAndReplacesTheFile) {
    const test::TempDir dir;
    TTestSettings settings;
    Fill(settings);
    const struct {
        const char* file;
        bool compress;
        const char* begins;
        bool compressed;
    } cases[] = {
        {"export.xml", true, "<?xml", false},
        {"export.XmL", false, "<?xml", false},
        {"export.txt", false, "object Settings: TTestSettings", false},
        {"export.dat", true, "\x78\xDA", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const auto path = dir.Path() / c.file;
        { std::ofstream(path) << "old content"; }
        ASSERT_TRUE(settings.SaveToFile(path, c.compress));
        std::ifstream in(path, std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(in), {}};
        EXPECT_TRUE(content.starts_with(c.begins));

        TTestSettings loaded;
        bool wasCompressed = !c.compressed;
        ASSERT_TRUE(loaded.LoadFromFile(path, wasCompressed));
        EXPECT_EQ(c.compressed, wasCompressed);
        ExpectSame(settings, loaded);
    }
    // Only the four case files remain, so no temporary file is left behind.
    EXPECT_EQ(4, std::distance(std::filesystem::directory_iterator(dir.Path()), {})) << "no temporary file left";
}

TEST(SerializableComponentTest, AFormThatCannotBeBuiltLeavesTheFileAsItWas) {
    const test::TempDir dir;
    const auto path = dir.Path() / "settings.xml";
    { std::ofstream(path) << "old content"; }
    TTestSettings settings;
    settings.values_.ratio = std::numeric_limits<double>::infinity();
    // Infinity cannot be written, and the throw comes before the file is touched, so the old
    // content survives.
    EXPECT_THROW(settings.SaveToFile(path, false), QOException);
    std::ifstream in(path);
    EXPECT_EQ("old content", std::string(std::istreambuf_iterator<char>(in), {}));
}

TEST(SerializableComponentTest, StreamsAreReadFromTheirPositionAndMissingFilesSaySo) {
    TTestSettings settings;
    settings.values_.count = 12;
    std::stringstream stream;
    stream << "header:";
    settings.SaveToStream(stream, true);
    // Offset 7 is just past "header:", and loading reads from the stream's current position.
    stream.seekg(7);
    TTestSettings loaded;
    bool wasCompressed = false;
    loaded.LoadFromStream(stream, wasCompressed);
    EXPECT_TRUE(wasCompressed);
    EXPECT_EQ(12, loaded.values_.count);

    EXPECT_THAT([&] { loaded.LoadFromFile("/nonexistent/settings.txt"); },
                testing::ThrowsMessage<QOException>(HasSubstr("Cannot open the file \"/nonexistent/settings.txt\"")));
}

TEST(SerializableComponentTest, StartUpRegistersTheClipboardFormat) {
    // The format is empty until RegisterSerializableClipboardFormat is called, after which it
    // reads "TClipboardComponent".
    EXPECT_EQ("", SerializableClipboardFormat());
    RegisterSerializableClipboardFormat();
    EXPECT_EQ("TClipboardComponent", SerializableClipboardFormat());
}

} // namespace
} // namespace qo
