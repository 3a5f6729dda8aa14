/*
 * Tests name lookups through EnumNameTable, whose Names array maps each enum value's index to its
 * name; here the table is specialized for a three-value enum.
 */
#include "common/enum_names.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace qo {

enum class TTestProxyKind : std::uint8_t { paNone, paBasic, paDigest };

template <> struct EnumNameTable<TTestProxyKind> {
    static constexpr std::string_view Names[] = {"paNone", "paBasic", "paDigest"};
};

namespace {

TEST(EnumNames, NamesAndValuesRoundTripWithoutRegardToCase) {
    EXPECT_EQ(EnumToName(TTestProxyKind::paNone), "paNone");
    EXPECT_EQ(EnumToName(TTestProxyKind::paDigest), "paDigest");
    EXPECT_EQ(NameToEnum<TTestProxyKind>("paBasic"), 1);
    EXPECT_EQ(NameToEnum<TTestProxyKind>("PADIGEST"), 2);
    EXPECT_EQ(NameToEnum<TTestProxyKind>("padigest"), 2);
}

// NameToEnum returns the index, matching names without regard to case but with no trimming, and
// gives -1 for any unknown name. EnumToName gives an empty name for an index outside the table,
// whether 3 or -1.
TEST(EnumNames, UnknownNamesAndValues) {
    EXPECT_EQ(NameToEnum<TTestProxyKind>("paNTLM"), -1);
    EXPECT_EQ(NameToEnum<TTestProxyKind>(""), -1);
    EXPECT_EQ(NameToEnum<TTestProxyKind>("paBasic "), -1);
    EXPECT_EQ(EnumToName(static_cast<TTestProxyKind>(3)), "");
    EXPECT_EQ(EnumToName(EnumNameTable<TTestProxyKind>::Names, -1), "");
}

} // namespace
} // namespace qo
