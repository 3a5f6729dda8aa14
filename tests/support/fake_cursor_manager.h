#pragma once

#include "core/messages/cursor_manager_access.h"

#include <string>
#include <vector>

namespace qo::test {

// A cursor manager that registers itself for its lifetime and records what the windows ask of it.
class FakeCursorManager : public ICursorManager {
public:
    FakeCursorManager();
    ~FakeCursorManager() override;
    FakeCursorManager(const FakeCursorManager&) = delete;
    FakeCursorManager& operator=(const FakeCursorManager&) = delete;

    void AddFormConstraints(TQoMemorySession& session, const std::string& formContext) override;
    void RemoveFormConstraints(TQoMemorySession& session, const std::string& formContext) override;
    void SetSuspended(bool suspended) override { suspended_ = suspended; }
    bool Suspended() const override { return suspended_; }
    void RestoreSessionCursorPosition(TQoMemorySession& session, const std::string& name) override;

    // "add <context>", "remove <context>", "restore <name>" in order.
    std::vector<std::string> Calls;

private:
    ICursorManager* previous_;
    bool suspended_ = false;
};

} // namespace qo::test
