/*
 * Maps card kinds to their PKCS#11 module names and known ATRs, and maps ATRs back to kinds.
 * kSmartCardTable holds one row per TSmartCardType, with the ATRs as hex text. DecodedAtrs turns
 * them into raw bytes once, and lookups by ATR scan those rows in order. The module choice falls
 * back from the primary module to an alternate when one is listed and the primary cannot be found.
 * For an ATR outside the table, a machine setting may name the module.
 */
#include "devices/cards/smart_card_info.h"

#include "common/hex_text.h"
#include "core/settings/setting_options.h"
#include "devices/cards/smart_card.h"
#include "platform/module_search.h"

namespace qo {

namespace {

// The synthetic ATRs of the devices that are no cards: twenty-four 00 bytes, then the kind's own byte.
#define QOCA_SYNTHETIC_ATR(last) "000000000000000000000000000000000000000000000000" last

// Rows follow TSmartCardType order and are indexed by it, so a row out of order would give a kind
// another kind's module and ATRs.
constexpr TSmartCardInfo kSmartCardTable[kSmartCardTypeCount] = {
    /* scUnknown */ {"", "", {}},
    /* scBit4Id */
    {"bit4xpki.dll",
     "",
     {"3BFF1800FF8131FE55006B02090303011101434E531131808C", "3BFF1800FF8131FE55006B02090303010101434E531031809D"}},
    /* scIncard */ {"inp11lib.dll", "", {"3BFF1800FF8131FE55006B02091303011101434E531131809C"}},
    /* scHSM */ {"", "", {QOCA_SYNTHETIC_ATR("01")}},
    /* scLocalStorage */ {"", "", {QOCA_SYNTHETIC_ATR("02")}},
    /* scFileSystem */ {"", "", {QOCA_SYNTHETIC_ATR("03")}},
    /* scOberthur */
    {"OCSCryptoki.dll",
     "",
     {"3BDD18008131FE4580F9A000000077010800079000FE", "3BDD18008131FE4580F9A0000000770100700A90008B",
      "3B8B80010031C0641F18010000900009", "3BFE9100FF918171FE400041200001F7C10031C0641F1801008A"}},
    /* scWinStorage */ {"", "", {QOCA_SYNTHETIC_ATR("04")}},
    /* scIncard2 */
    {"IpmPki32.dll",
     "",
     {"3BF29800FFC11031FE55C80412", "3B9F94401E0067164346495345105266FF819000",
      "3BFF1100FF81318055006802001010494E43525950544F001A"}},
    /* scSiemens */
    {"sissp11.dll",
     "",
     {"3BFF1800FFC10A31FE55006B0508C80501020A48504300318001", "3BFF1800FFC10A31FE55006B0508C80501120248504300318019"}},
    /* scActalis */
    {"asepkcs.dll",
     "",
     {"3BDF18008131FE7D006B150C0180011101434E53103180E9", "3BDF18008131FE7D006B150C0181011101434E53103180E8",
      "3BDF18008131FE7D006B150C0182011202485043103180EE"}},
    /* scActalis2 */ {"cmP11.dll", "", {"3BF4180002C10A31FE5856346376C5"}},
    /* scBit4Id2 */
    {"bit4ipki.dll",
     "bit4xpki.dll",
     {"3BFF1800FF8131FE55006B02090200010101434E531031809F", "3BFF1800FF8131FE55006B0209030301010144534410318090"}},
    /* scOberthur1 */
    {"bit4opki.dll",
     "bit4xpki.dll",
     {"3BFF1800008131FE45006B11050700012101434E531031804A", "3B8B80010031C064B0FC100000900053",
      "3BFF1800008131FE45006B04050700012101434E531031805F", "3BFF1800008131FE45006B0405010001210143494510318048"}},
    /* scACS */
    {"acospkcs11.dll", "", {"3BBE1800004105100000000000000000009000", "3BBE9600004105200000000000000000009000"}},
    /* scGemalto */
    {"gclib.dll",
     "",
     {"3BFF1800FF81318043006B02090303011101434E53113180E4", "3B8F800180318065B0850300EF120FFF82900073",
      "3B7D94000080318065B0850200CF83019000"}},
    /* scAtos */ {"AtosSCAPIPKCS11.dll", "", {"3BF99800FFC11031FE554D4D20434D443131308F"}},
    /* scCryptoVision */ {"cvp11_M4.dll", "", {"3BF49800FFC11031FE554D346376B4"}},
};

#undef QOCA_SYNTHETIC_ATR

using AtrRow = std::array<std::string, kSmartCardAtrsPerRow>;

// The table's ATRs as raw bytes, decoded on first use.
const std::array<AtrRow, kSmartCardTypeCount>& DecodedAtrs() {
    // A function-local static: the decoding runs once, on the first call, and C++ makes that
    // initialization thread-safe; every table string must decode as hex, since value() is taken on
    // each result.
    static const auto decoded = [] {
        std::array<AtrRow, kSmartCardTypeCount> rows;
        for (int kind = 0; kind < kSmartCardTypeCount; ++kind) {
            for (int i = 0; i < kSmartCardAtrsPerRow; ++i) {
                const TBytes bytes = HexToBytes(kSmartCardTable[kind].AtrHex[i]).value();
                rows[kind][i].assign(bytes.begin(), bytes.end());
            }
        }
        return rows;
    }();
    return decoded;
}

int RowOf(TSmartCardType kind) {
    // A kind outside 0 to kSmartCardTypeCount - 1 falls back to scUnknown's row, e.g.
    // kSmartCardTypeCount gives row 0, so no index runs past the tables.
    return kind >= 0 && kind < kSmartCardTypeCount ? kind : scUnknown;
}

} // namespace

const TSmartCardInfo& GetSmartCardInfo(TSmartCardType kind) {
    return kSmartCardTable[RowOf(kind)];
}

const std::array<std::string, kSmartCardAtrsPerRow>& GetSmartCardAtrs(TSmartCardType kind) {
    return DecodedAtrs()[RowOf(kind)];
}

std::string GetSmartCardTypeAtr(TSmartCardType kind) {
    return GetSmartCardAtrs(kind)[0];
}

bool FindSmartCardTypeByAtr(const std::string& atr, TSmartCardType& kind) {
    // kind is set before the scan, so on no match the caller reads scBit4Id while the answer is
    // false; otherwise the first row holding the ATR wins.
    kind = scBit4Id;
    const auto& rows = DecodedAtrs();
    for (int row = 0; row < kSmartCardTypeCount; ++row) {
        for (const std::string& entry : rows[row]) {
            if (entry == atr) {
                kind = static_cast<TSmartCardType>(row);
                return true;
            }
        }
    }
    return false;
}

bool IsKnownAtr(const std::string& atr) {
    TSmartCardType kind;
    return FindSmartCardTypeByAtr(atr, kind);
}

TSmartCardType SmartCardTypeFromAtr(const std::string& atr) {
    TSmartCardType kind;
    // The found flag is ignored: an ATR that is not in the table yields scBit4Id.
    FindSmartCardTypeByAtr(atr, kind);
    return kind;
}

std::string GetSmartCardTypeLibrary(TSmartCardType kind) {
    const TSmartCardInfo& info = GetSmartCardInfo(kind);
    // Example: scBit4Id2 lists bit4xpki.dll as its alternate, so when SearchModule does not find
    // bit4ipki.dll, the alternate is returned; a row without an alternate returns DllName
    // unchecked.
    if (!info.AltDllName.empty() && !platform::SearchModule(std::string(info.DllName))) {
        return std::string(info.AltDllName);
    }
    return std::string(info.DllName);
}

std::string GetSmartCardLibrary(const TSmartCard& card) {
    std::string library = GetSmartCardTypeLibrary(card.GetSmartCardType());
    // Only an ATR outside the table reaches the machine setting: section "ATR", keyed by the ATR's
    // bare hex digits, given the scBit4Id-derived name found above.
    if (!IsKnownAtr(card.ATR)) {
        library = TSettingOptions::ReadMachineProductString("ATR", BytesToHex(card.ATR, ""), library);
    }
    return library;
}

TSmartCardType CardReaderTypeToSmartCardType(TCardReaderType readerType) {
    switch (readerType) {
    case crPKCS11_INCARD:
        return scIncard;
    case crPKCS11_OBERTHUR:
        return scOberthur;
    default:
        // Reader types other than the two listed map to scBit4Id, the same kind an unknown ATR
        // yields.
        return scBit4Id;
    }
}

} // namespace qo
