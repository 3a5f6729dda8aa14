#pragma once

#include "core/settings/card_reader_type.h"

#include <array>
#include <string>
#include <string_view>

namespace qo {

class TSmartCard;

// The kinds of signing device. The kind is never stored: it is derived from a device's ATR, and the devices that
// are no cards (a remote HSM service, a key store, a certificate file, the user's certificate store) carry
// synthetic ATRs of their own. The ordinals are part of the contract.
enum TSmartCardType : int {
    scUnknown = 0,
    scBit4Id = 1,
    scIncard = 2,
    scHSM = 3,
    scLocalStorage = 4,
    scFileSystem = 5,
    scOberthur = 6,
    scWinStorage = 7,
    scIncard2 = 8,
    scSiemens = 9,
    scActalis = 10,
    scActalis2 = 11,
    scBit4Id2 = 12,
    scOberthur1 = 13,
    scACS = 14,
    scGemalto = 15,
    scAtos = 16,
    scCryptoVision = 17,
};

inline constexpr int kSmartCardTypeCount = 18;
inline constexpr int kSmartCardAtrsPerRow = 4;

// One row of the smart-card table. The ATRs are upper-case hexadecimal text here; the lookups work on raw
// bytes (one character per ATR byte), decoded once. Unused entries are empty.
struct TSmartCardInfo {
    std::string_view DllName;    // the PKCS#11 library; empty for kinds without one
    std::string_view AltDllName; // used when DllName is not found on the module search
    std::array<std::string_view, kSmartCardAtrsPerRow> AtrHex;
};

// The row of a kind (a kind outside the table reads as scUnknown's row).
const TSmartCardInfo& GetSmartCardInfo(TSmartCardType kind);
// The row's ATRs as raw bytes.
const std::array<std::string, kSmartCardAtrsPerRow>& GetSmartCardAtrs(TSmartCardType kind);

// The row's first ATR as raw bytes (the synthetic ATR for the kinds that are no cards; empty for scUnknown).
std::string GetSmartCardTypeAtr(TSmartCardType kind);
// The kind of the first row, in kind order, that lists the ATR exactly. An empty ATR is scUnknown's; an ATR no
// row lists leaves kind at scBit4Id and answers false.
bool FindSmartCardTypeByAtr(const std::string& atr, TSmartCardType& kind);
bool IsKnownAtr(const std::string& atr);
TSmartCardType SmartCardTypeFromAtr(const std::string& atr);

// The kind's library file name: DllName, or AltDllName when it has one and DllName is not found.
std::string GetSmartCardTypeLibrary(TSmartCardType kind);
// The card's library: that of its kind; for an ATR no row lists, the machine-wide value named by the ATR's hex
// digits in the section "ATR", with the kind's library as the default.
std::string GetSmartCardLibrary(const TSmartCard& card);

// The device kind of a configured reader kind: crPKCS11_INCARD -> scIncard, crPKCS11_OBERTHUR -> scOberthur,
// any other -> scBit4Id.
TSmartCardType CardReaderTypeToSmartCardType(TCardReaderType readerType);

} // namespace qo
