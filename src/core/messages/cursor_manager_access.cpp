/*
 * Keeps the one registered cursor manager in a function-local static, which starts as nullptr and
 * is swapped by SetCursorManager.
 */
#include "core/messages/cursor_manager_access.h"

namespace qo {

namespace {

ICursorManager*& ManagerSlot() {
    static ICursorManager* manager = nullptr;
    return manager;
}

} // namespace

ICursorManager* SetCursorManager(ICursorManager* manager) {
    ICursorManager* previous = ManagerSlot();
    ManagerSlot() = manager;
    return previous;
}

ICursorManager* GetCursorManager() {
    return ManagerSlot();
}

} // namespace qo
