/*
 * Tests the table of card kinds: lookup by ATR, kind records and their tests, mapping of reader
 * kinds, and the PKCS#11 library chosen for a card. Atr turns hex text into the raw byte string
 * the table compares. Synthetic builds 25-byte ATRs of 24 zero bytes and one final byte, which is
 * the form the software-store kinds use here. SmartCardLibraryTest points the program file path
 * into the settings test folder, so library files can be placed beside it. It also writes per-ATR
 * library entries into the machine section.
 */
#include "devices/cards/smart_card_info.h"

#include "common/hex_text.h"
#include "core/settings/setting_options.h"
#include "core/settings/setting_store.h"
#include "devices/cards/smart_card.h"
#include "platform/program_file.h"
#include "support/settings_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace qo {
namespace {

std::string Atr(std::string_view hex) {
    // value() throws on malformed hex, so a mistyped literal fails the test.
    const TBytes bytes = HexToBytes(hex).value();
    return {bytes.begin(), bytes.end()};
}

std::string Synthetic(char last) {
    // For example, Synthetic('\x01') is 24 zero bytes followed by 0x01, the ATR given for scHSM.
    return std::string(24, '\0') + last;
}

TEST(SmartCardTableTest, EveryListedAtrNamesItsOwnRowAndNoOtherRow) {
    std::set<std::string> seen;
    for (int row = 0; row < kSmartCardTypeCount; ++row) {
        const auto kind = static_cast<TSmartCardType>(row);
        for (const std::string& atr : GetSmartCardAtrs(kind)) {
            // Empty entries are skipped; scUnknown's ATR is empty, as the last check of
            // KindsOfAtrs shows.
            if (atr.empty()) {
                continue;
            }
            // The insert fails for an ATR seen before, whether it repeats in the same row or in
            // another one.
            EXPECT_TRUE(seen.insert(atr).second) << "ATR listed twice: " << BytesToHex(atr, "");
            TSmartCardType found = scUnknown;
            EXPECT_TRUE(FindSmartCardTypeByAtr(atr, found));
            EXPECT_EQ(found, kind) << BytesToHex(atr, "");
        }
        // The first ATR listed for a kind is the one GetSmartCardTypeAtr returns for it.
        EXPECT_EQ(GetSmartCardTypeAtr(kind), GetSmartCardAtrs(kind)[0]);
    }
    // The number of distinct non-empty ATRs across all rows; adding or removing an ATR changes it.
    EXPECT_EQ(seen.size(), 33u);
}

TEST(SmartCardTableTest, KindsOfAtrs) {
    const std::string listed = Atr("3BFF1800FF8131FE55006B02091303011101434E531131809C");
    std::string lastByteChanged = listed;
    lastByteChanged.back() = '\x9D';
    // Only an exact match is known. An ATR with its last byte changed, with its last byte dropped,
    // a short one, or a synthetic one ending in 0x05 is unknown and falls back to scBit4Id. The
    // empty ATR is known and maps to scUnknown.
    struct Case {
        std::string atr;
        TSmartCardType kind;
        bool known;
    } cases[] = {
        {"", scUnknown, true},
        {listed, scIncard, true},
        {lastByteChanged, scBit4Id, false},
        {listed.substr(0, listed.size() - 1), scBit4Id, false},
        {Atr("3B0102"), scBit4Id, false},
        {Synthetic('\x01'), scHSM, true},
        {Synthetic('\x02'), scLocalStorage, true},
        {Synthetic('\x03'), scFileSystem, true},
        {Synthetic('\x04'), scWinStorage, true},
        {Synthetic('\x05'), scBit4Id, false},
        {Atr("3BF49800FFC11031FE554D346376B4"), scCryptoVision, true},
    };
    for (const Case& c : cases) {
        TSmartCardType kind = scUnknown;
        // kind starts as scUnknown, yet the unknown rows expect scBit4Id, so the lookup writes the
        // fallback kind even when it returns false.
        EXPECT_EQ(FindSmartCardTypeByAtr(c.atr, kind), c.known) << BytesToHex(c.atr, " ");
        EXPECT_EQ(kind, c.kind) << BytesToHex(c.atr, " ");
        EXPECT_EQ(SmartCardTypeFromAtr(c.atr), c.kind);
        EXPECT_EQ(IsKnownAtr(c.atr), c.known);
    }
    EXPECT_EQ(GetSmartCardTypeAtr(scUnknown), "");
    EXPECT_EQ(GetSmartCardTypeAtr(scHSM), Synthetic('\x01'));
}

TEST(SmartCardTableTest, KindTestsOfRecords) {
    // In these rows scHSM is the only kind that is hardware yet does not use PKCS#11. scUnknown
    // uses PKCS#11 and sets no other flag.
    struct Case {
        TSmartCardType kind;
        bool hsm, localStorage, fileSystem, winStorage, hardware, usesPkcs11;
    } cases[] = {
        {scUnknown, false, false, false, false, false, true},
        {scBit4Id, false, false, false, false, true, true},
        {scHSM, true, false, false, false, true, false},
        {scLocalStorage, false, true, false, false, false, false},
        {scFileSystem, false, false, true, false, false, false},
        {scWinStorage, false, false, false, true, false, false},
        {scOberthur, false, false, false, false, true, true},
    };
    for (const Case& c : cases) {
        const TSmartCard card = TSmartCard::CreateFromType(c.kind);
        EXPECT_EQ(card.GetSmartCardType(), c.kind);
        EXPECT_EQ(card.IsHSM(), c.hsm) << c.kind;
        EXPECT_EQ(card.IsLocalStorage(), c.localStorage) << c.kind;
        EXPECT_EQ(card.IsFileSystem(), c.fileSystem) << c.kind;
        EXPECT_EQ(card.IsWinStorage(), c.winStorage) << c.kind;
        EXPECT_EQ(card.IsHardware(), c.hardware) << c.kind;
        EXPECT_EQ(card.UsesPKCS11(), c.usesPkcs11) << c.kind;
    }
    EXPECT_EQ(TSmartCard().GetSmartCardType(), scUnknown);
}

TEST(SmartCardTableTest, RecordsAreIndependentCopies) {
    TSmartCard card = TSmartCard::CreateFromATR(Atr("0A"));
    card.Name = "Lettore 1";
    // Each ATR byte appears as "#$" followed by two hex digits, and a card with no ATR gives an
    // empty text.
    EXPECT_EQ(card.GetATRText(), "#$0A");
    EXPECT_EQ(TSmartCard().GetATRText(), "");
    EXPECT_EQ(TSmartCard::CreateFromATR(Atr("3B00FF")).GetATRText(), "#$3B#$00#$FF");

    // Clone and Assign copy the record. Renaming the clone leaves the original unchanged, while
    // Assign brings over both the name and the ATR.
    TSmartCard clone = card.Clone();
    clone.Name = "Lettore 2";
    EXPECT_EQ(card.Name, "Lettore 1");
    TSmartCard assigned;
    assigned.Assign(clone);
    EXPECT_EQ(assigned.Name, "Lettore 2");
    EXPECT_EQ(assigned.ATR, card.ATR);
}

TEST(SmartCardTableTest, ReaderKindsMapToDeviceKinds) {
    EXPECT_EQ(CardReaderTypeToSmartCardType(crPCSC_WIN), scBit4Id);
    EXPECT_EQ(CardReaderTypeToSmartCardType(crPKCS11_BIT4ID), scBit4Id);
    EXPECT_EQ(CardReaderTypeToSmartCardType(crPKCS11_INCARD), scIncard);
    EXPECT_EQ(CardReaderTypeToSmartCardType(crPKCS11_OBERTHUR), scOberthur);
    // An out-of-range reader kind maps to scBit4Id, the same as the Windows PC/SC reader.
    EXPECT_EQ(CardReaderTypeToSmartCardType(static_cast<TCardReaderType>(-1)), scBit4Id);
}

class SmartCardLibraryTest : public testing::Test {
protected:
    // The program file is placed in the settings test folder, so library files written there count
    // as installed. The destructor clears the path again so later tests do not see it.
    SmartCardLibraryTest() { platform::SetProgramFilePathForTesting(environment_.ProgramFolder() + "qoca"); }
    ~SmartCardLibraryTest() override { platform::SetProgramFilePathForTesting(""); }

    void WriteMachineAtr(const std::string& atr, const std::string& library) {
        // The key is the ATR in hex with no separators, and the value is the library path.
        TSettingOptions::WriteRegistryString(platform::RegistryRoot::LocalMachine, kProductKeyPath, "ATR",
                                             BytesToHex(atr, ""), library);
    }

    test::SettingsEnvironment environment_;
};

TEST_F(SmartCardLibraryTest, TheAlternativeLibraryServesWhenTheFirstIsNotFound) {
    EXPECT_EQ(GetSmartCardTypeLibrary(scBit4Id2), "bit4xpki.dll");
    EXPECT_EQ(GetSmartCardTypeLibrary(scBit4Id), "bit4xpki.dll");
    EXPECT_EQ(GetSmartCardTypeLibrary(scHSM), "");
    // Once bit4ipki.dll exists in the program folder, scBit4Id2 switches to it, while scOberthur1
    // keeps bit4xpki.dll.
    std::ofstream(environment_.ProgramFolder() + "bit4ipki.dll") << "module";
    EXPECT_EQ(GetSmartCardTypeLibrary(scBit4Id2), "bit4ipki.dll");
    EXPECT_EQ(GetSmartCardTypeLibrary(scOberthur1), "bit4xpki.dll");
}

TEST_F(SmartCardLibraryTest, OnlyAnUnlistedAtrIsLookedUpInTheMachineSection) {
    const std::string unlisted = Atr("3B0102");
    const std::string listed = GetSmartCardTypeAtr(scIncard);
    // With no machine entry, an unlisted ATR gets bit4xpki.dll.
    EXPECT_EQ(GetSmartCardLibrary(TSmartCard::CreateFromATR(unlisted)), "bit4xpki.dll");

    WriteMachineAtr(unlisted, "/opt/vendor/libcustom.so");
    WriteMachineAtr(listed, "/opt/vendor/ignored.so");
    EXPECT_EQ(GetSmartCardLibrary(TSmartCard::CreateFromATR(unlisted)), "/opt/vendor/libcustom.so");
    // A listed ATR ignores its machine entry and keeps the library from the table; scHSM has no
    // library at all.
    EXPECT_EQ(GetSmartCardLibrary(TSmartCard::CreateFromATR(listed)), "inp11lib.dll");
    EXPECT_EQ(GetSmartCardLibrary(TSmartCard::CreateFromType(scHSM)), "");
}

} // namespace
} // namespace qo
