/*
 * Lists or looks up the slots of a loaded module, pairing each with its position in the module's
 * full slot list.
 */
#include "devices/cards/pkcs11/token_slots.h"

#include "common/text_utils.h"

namespace qo {

int ListTokenSlots(const Pkcs11Module& module, std::vector<TSlotInfo>& list) {
    list.clear();
    // Index counts every slot, with or without a token. For slots A (empty) and B (token present),
    // the list holds B with Index 1.
    const std::vector<CK_SLOT_ID> slots = module.SlotList(false);
    for (std::size_t index = 0; index < slots.size(); ++index) {
        Pkcs11SlotInfo info = module.SlotInfo(slots[index]);
        if (info.TokenPresent()) {
            list.push_back({std::move(info), static_cast<int>(index)});
        }
    }
    return static_cast<int>(list.size());
}

std::optional<TSlotInfo> FindSlotByName(const Pkcs11Module& module, const std::string& name) {
    const std::vector<CK_SLOT_ID> slots = module.SlotList(false);
    for (std::size_t index = 0; index < slots.size(); ++index) {
        Pkcs11SlotInfo info = module.SlotInfo(slots[index]);
        // Every slot is searched, whether a token is present or not.
        if (SameText(info.Description, name)) {
            return TSlotInfo{std::move(info), static_cast<int>(index)};
        }
    }
    return std::nullopt;
}

} // namespace qo
