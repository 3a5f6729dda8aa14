#pragma once

#include "devices/cards/smart_card_info.h"

#include <string>

namespace qo {

// A candidate or chosen signing device: its ATR (raw bytes, one character per byte) and its display name (reader
// name, slot description, service or store name, or a pseudo device's name). A plain value: copies are
// independent, and Clone is a copy.
class TSmartCard {
public:
    TSmartCard() = default;
    static TSmartCard CreateFromATR(std::string atr);
    static TSmartCard CreateFromType(TSmartCardType kind);

    void Assign(const TSmartCard& other) { *this = other; }
    TSmartCard Clone() const { return *this; }

    // Derived from the ATR at every call.
    TSmartCardType GetSmartCardType() const { return SmartCardTypeFromAtr(ATR); }
    // Every byte as "#$" and two upper-case hexadecimal digits.
    std::string GetATRText() const;

    bool IsHSM() const { return GetSmartCardType() == scHSM; }
    bool IsLocalStorage() const { return GetSmartCardType() == scLocalStorage; }
    bool IsFileSystem() const { return GetSmartCardType() == scFileSystem; }
    bool IsWinStorage() const { return GetSmartCardType() == scWinStorage; }
    // Every kind but scUnknown and the software stores; a remote HSM counts as hardware.
    bool IsHardware() const;
    // Every kind but the remote HSM and the software stores; scUnknown counts.
    bool UsesPKCS11() const;

    std::string ATR;
    std::string Name;
};

} // namespace qo
