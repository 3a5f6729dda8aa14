/*
 * Tests how a property table is built and queried, using three small classes whose static tables
 * are built once on first use. TDerivedThing's table names TBaseThing's as its base, so lookups
 * and row listings cover both. TPart has no rows and only supplies the item table for a collection
 * row. The tests check row order, case-insensitive lookup, integer ranges taken from member types,
 * when defaults and predicates count a value as stored, and that repeated names are refused.
 */
#include "common/property_table.h"

#include "common/qo_exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace qo {
namespace {

// Has one row with a default of 0 and one whose storage is decided by the HasScaling predicate
// rather than by a default.
class TBaseThing : public TPersistent {
public:
    static const TPropertyTable& ClassProperties() {
        static constexpr TPropertyRow kRows[] = {
            Property<&TBaseThing::width_>("Width").Default(0),
            Property<&TBaseThing::scaling_>("Scaling").StoredWhen<&TBaseThing::HasScaling>(),
        };
        // A function-local static, so every call returns the same table object, which derived
        // tables keep a pointer to.
        static const TPropertyTable table("TBaseThing", kRows);
        return table;
    }
    const TPropertyTable& Properties() const override { return ClassProperties(); }
    // A scaling counts as present only when it has a character other than a space: "" and "   "
    // give false, " 1.5" gives true.
    bool HasScaling() const { return scaling_.find_first_not_of(' ') != std::string::npos; }

    int width_ = 0;
    std::string scaling_;
};

class TPart : public TCollectionItem {
public:
    static const TPropertyTable& ClassProperties() {
        // An empty row list; the collection test reads only the class name of this table.
        static const TPropertyTable table("TPart", {});
        return table;
    }
    const TPropertyTable& Properties() const override { return ClassProperties(); }
};

class TDerivedThing : public TBaseThing {
public:
    static const TPropertyTable& ClassProperties() {
        static constexpr TPropertyRow kRows[] = {
            Property<&TDerivedThing::tiny_>("Tiny"),
            Property<&TDerivedThing::huge_>("Huge"),
            Property<&TDerivedThing::ratio_>("Ratio").Default(1),
            Property<&TDerivedThing::data_>("Data").Default(""),
            Property<&TDerivedThing::parts_>("Parts"),
        };
        // Passing the base table puts its rows first, so Rows() lists Width and Scaling before the
        // five rows declared here.
        static const TPropertyTable table("TDerivedThing", kRows, &TBaseThing::ClassProperties());
        return table;
    }
    const TPropertyTable& Properties() const override { return ClassProperties(); }

    std::int8_t tiny_ = 0;
    std::uint64_t huge_ = 0;
    double ratio_ = 1;
    TBytes data_;
    // A collection of TPart items, which the table reports as kind pkCollection with TPart's table
    // as its item properties.
    std::unique_ptr<TTypedCollection<TPart>> parts_ = std::make_unique<TTypedCollection<TPart>>();
};

TEST(PropertyTableTest, DerivedTablesFollowTheirBaseAndFindNamesInAnyCase) {
    const TPropertyTable& table = TDerivedThing::ClassProperties();
    std::vector<std::string_view> names;
    for (const TPropertyRow* row : table.Rows()) {
        names.push_back(row->name);
    }
    EXPECT_EQ((std::vector<std::string_view>{"Width", "Scaling", "Tiny", "Huge", "Ratio", "Data", "Parts"}), names);
    ASSERT_NE(nullptr, table.Find("wIDTH"));
    EXPECT_EQ("Width", table.Find("wIDTH")->name);
    // Lookup compares whole names, so a longer name such as "Widths" finds nothing.
    EXPECT_EQ(nullptr, table.Find("Widths"));
    EXPECT_EQ(TPropertyKind::pkCollection, table.Find("parts")->kind);
    EXPECT_EQ("TPart", table.Find("parts")->itemProperties().ClassName());
}

TEST(PropertyTableTest, IntegerRowsKnowTheRangeOfTheirType) {
    const TPropertyTable& table = TDerivedThing::ClassProperties();
    EXPECT_EQ(-128, table.Find("Tiny")->minimum);
    EXPECT_EQ(127, table.Find("Tiny")->maximum);
    EXPECT_EQ(0, table.Find("Huge")->minimum);
    // The unsigned 64-bit member reports INT64_MAX as its maximum, not the full unsigned range.
    EXPECT_EQ(INT64_MAX, table.Find("Huge")->maximum);
}

TEST(PropertyTableTest, DefaultsAndPredicatesDecideWhatIsStored) {
    const TPropertyTable& table = TDerivedThing::ClassProperties();
    TDerivedThing thing;
    // Only spaces, so HasScaling is false and Scaling is not stored, just as if it were empty.
    thing.scaling_ = "   ";
    for (const char* name : {"Width", "Scaling", "Ratio", "Data"}) {
        EXPECT_FALSE(table.Find(name)->IsStored(thing)) << name;
    }
    EXPECT_TRUE(table.Find("Tiny")->IsStored(thing)) << "no default: always stored";
    thing.width_ = 1;
    thing.scaling_ = " 1.5";
    thing.ratio_ = 0;
    // One zero byte differs from the empty default, so Data is stored.
    thing.data_ = {0};
    for (const char* name : {"Width", "Scaling", "Ratio", "Data"}) {
        EXPECT_TRUE(table.Find(name)->IsStored(thing)) << name;
    }
}

TEST(PropertyTableTest, ATableRefusesTwoRowsOfOneName) {
    static constexpr TPropertyRow kRows[] = {Property<&TBaseThing::width_>("Size"),
                                             Property<&TBaseThing::width_>("SIZE")};
    // The names differ only in case, and that still counts as a repeat.
    EXPECT_THROW(TPropertyTable("TBaseThing", kRows), QOException);
    static constexpr TPropertyRow kInheritedName[] = {Property<&TBaseThing::width_>("width")};
    // A row that repeats a base-table name, in any case, is refused too.
    EXPECT_THROW(TPropertyTable("TDerived", kInheritedName, &TBaseThing::ClassProperties()), QOException);
}

} // namespace
} // namespace qo
