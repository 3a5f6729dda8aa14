#pragma once

#include "devices/cards/pkcs11/pkcs11_module.h"

#include <optional>
#include <string>
#include <vector>

namespace qo {

// One slot offered by the device selection: the slot and its position in the module's list of all slots.
struct TSlotInfo {
    Pkcs11SlotInfo Slot;
    int Index = 0;
};

// Clears the list and appends every slot of the module whose token is present, with its index; answers the count.
int ListTokenSlots(const Pkcs11Module& module, std::vector<TSlotInfo>& list);
// The first slot, in slot order, whose description equals the name without regard to case.
std::optional<TSlotInfo> FindSlotByName(const Pkcs11Module& module, const std::string& name);

} // namespace qo
