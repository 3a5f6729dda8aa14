#include "support/unprivileged_child.h"

#include <stdexcept>
#include <string>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qo::test {

namespace {

constexpr int kAnsweredFalse = 0;
constexpr int kAnsweredTrue = 1;
constexpr int kCannotDrop = 2;
constexpr int kCheckFailed = 3;

bool DropPrivileges() {
    if (geteuid() != 0) {
        return true;
    }
    return setgroups(0, nullptr) == 0 && setgid(kUnprivilegedId) == 0 && setuid(kUnprivilegedId) == 0 &&
           geteuid() == kUnprivilegedId && setuid(0) != 0; // once dropped, root cannot come back
}

} // namespace

bool RunUnprivileged(const std::function<bool()>& check) {
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("cannot fork the unprivileged child");
    }
    if (child == 0) {
        int code = kCannotDrop;
        if (DropPrivileges()) {
            try {
                code = check() ? kAnsweredTrue : kAnsweredFalse;
            } catch (...) {
                code = kCheckFailed;
            }
        }
        _exit(code);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        throw std::runtime_error("the unprivileged child ended abnormally");
    }
    switch (WEXITSTATUS(status)) {
    case kAnsweredFalse:
        return false;
    case kAnsweredTrue:
        return true;
    case kCannotDrop:
        throw std::runtime_error("the child could not drop its privileges");
    default:
        throw std::runtime_error("the check raised in the unprivileged child (exit " +
                                 std::to_string(WEXITSTATUS(status)) + ")");
    }
}

} // namespace qo::test
