/*
 * Records each call that names a context or position as a line in Calls; the constructor registers
 * this object and the destructor puts back the previous manager.
 */
#include "support/fake_cursor_manager.h"

namespace qo::test {

FakeCursorManager::FakeCursorManager() : previous_(SetCursorManager(this)) {}

FakeCursorManager::~FakeCursorManager() {
    SetCursorManager(previous_);
}

void FakeCursorManager::AddFormConstraints(TQoMemorySession&, const std::string& formContext) {
    Calls.push_back("add " + formContext);
}

void FakeCursorManager::RemoveFormConstraints(TQoMemorySession&, const std::string& formContext) {
    Calls.push_back("remove " + formContext);
}

void FakeCursorManager::RestoreSessionCursorPosition(TQoMemorySession&, const std::string& name) {
    Calls.push_back("restore " + name);
}

} // namespace qo::test
