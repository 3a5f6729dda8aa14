/*
 * Builds TSmartCard values from an ATR or a kind and classifies them; every check goes through
 * GetSmartCardType, so each call looks the ATR up in the tables again.
 */
#include "devices/cards/smart_card.h"

#include "common/hex_text.h"

namespace qo {

TSmartCard TSmartCard::CreateFromATR(std::string atr) {
    TSmartCard card;
    card.ATR = std::move(atr);
    return card;
}

TSmartCard TSmartCard::CreateFromType(TSmartCardType kind) {
    // The card carries the first table ATR of that kind.
    return CreateFromATR(GetSmartCardTypeAtr(kind));
}

std::string TSmartCard::GetATRText() const {
    return BytesToHex(ATR, "#$");
}

bool TSmartCard::IsHardware() const {
    switch (GetSmartCardType()) {
    case scUnknown:
    case scLocalStorage:
    case scFileSystem:
    case scWinStorage:
        return false;
    default:
        return true;
    }
}

bool TSmartCard::UsesPKCS11() const {
    switch (GetSmartCardType()) {
    case scHSM:
    case scLocalStorage:
    case scFileSystem:
    case scWinStorage:
        return false;
    default:
        return true;
    }
}

} // namespace qo
