/*
 * Checks the text conversions of the settings enumerations. Names match members without regard to
 * letter case; a name of no member gives -1, except for the two tablet model enumerations, which
 * fall back to a fixed member. Members give back their own names, and values outside an
 * enumeration give empty text.
 */
#include "core/settings/setting_enum_names.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(SettingEnumNamesTest, NamesMatchWithoutRegardToCase) {
    EXPECT_EQ(TextToInkColor("icRed"), icRed);
    EXPECT_EQ(TextToInkColor("ICGREEN"), icGreen);
    EXPECT_EQ(TextToCardReaderType("crpkcs11_oberthur"), crPKCS11_OBERTHUR);
    EXPECT_EQ(TextToProxyAuthentication("PANTLM"), paNTLM);
    EXPECT_EQ(TextToTabletPCModel("tpcmicrosoftsurface3"), tpcMicrosoftSurface3);
    EXPECT_EQ(TextToTabletDeviceModel("TDWACOMSTU430"), tdWacomSTU430);
}

TEST(SettingEnumNamesTest, ANameOfNoMemberIsMinusOneExceptForTheTabletModels) {
    // The list includes a blank inside a name and a bare number, so neither spacing nor a numeric
    // text is accepted.
    for (const char* name : {"", "icPurple", "ic Blue", "0"}) {
        EXPECT_EQ(TextToInkColor(name), -1) << name;
        EXPECT_EQ(TextToCardReaderType(name), -1) << name;
        EXPECT_EQ(TextToProxyAuthentication(name), -1) << name;
        EXPECT_EQ(TextToTabletPCModel(name), tpcGeneric) << name;
        EXPECT_EQ(TextToTabletDeviceModel(name), tdWacomSTU520) << name;
    }
    // The tablet enumerations' own unknown members map to the same fixed member as a name of no
    // member.
    EXPECT_EQ(TextToTabletPCModel("tpcUnknown"), tpcGeneric);
    EXPECT_EQ(TextToTabletDeviceModel("TDUNKNOWN"), tdWacomSTU520);
}

TEST(SettingEnumNamesTest, MembersGiveTheirNamesAndOthersNone) {
    EXPECT_EQ(InkColorToText(icBlue), "icBlue");
    EXPECT_EQ(CardReaderTypeToText(crPKCS11_BIT4ID), "crPKCS11_BIT4ID");
    EXPECT_EQ(ProxyAuthenticationToText(paDigest), "paDigest");
    EXPECT_EQ(TabletPCModelToText(tpcMotionComputingC5_F5), "tpcMotionComputingC5_F5");
    EXPECT_EQ(TabletDeviceModelToText(tdUnknown), "tdUnknown");
    // -1 and 4 are no members of these enumerations, so both give empty text.
    EXPECT_EQ(InkColorToText(static_cast<TInkColor>(-1)), "");
    EXPECT_EQ(ProxyAuthenticationToText(static_cast<TProxyAuthentication>(4)), "");
}

} // namespace
} // namespace qo
