#include "support/unprivileged_child.h"

#include "support/file_fixtures.h"

#include <stdexcept>
#include <string>

#include <grp.h>
#include <unistd.h>

namespace qo::test {

namespace {

constexpr int kAnsweredFalse = 0;
constexpr int kAnsweredTrue = 1;
constexpr int kCannotDrop = 2;

bool DropPrivileges() {
    if (geteuid() != 0) {
        return true;
    }
    return setgroups(0, nullptr) == 0 && setgid(kUnprivilegedId) == 0 && setuid(kUnprivilegedId) == 0 &&
           geteuid() == kUnprivilegedId && setuid(0) != 0; // once dropped, root cannot come back
}

} // namespace

bool RunUnprivileged(const std::function<bool()>& check) {
    const int code = RunInChildProcesses(1, [&](int) {
                         if (!DropPrivileges()) {
                             return kCannotDrop;
                         }
                         return check() ? kAnsweredTrue : kAnsweredFalse;
                     }).front();
    switch (code) {
    case kAnsweredFalse:
        return false;
    case kAnsweredTrue:
        return true;
    case kCannotDrop:
        throw std::runtime_error("the child could not drop its privileges");
    default:
        throw std::runtime_error("the unprivileged child failed (exit " + std::to_string(code) + ")");
    }
}

} // namespace qo::test
