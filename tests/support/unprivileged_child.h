#pragma once

#include <functional>

namespace qo::test {

// The user and group "nobody"/"nogroup", which own nothing a test creates.
inline constexpr unsigned kUnprivilegedId = 65534;

// Runs the check in a forked child that has dropped every privilege (supplementary groups, then the group,
// then the user, all to kUnprivilegedId) and answers what it answered: CI runs the tests as root, which
// passes every permission check. Without root the check runs in a child all the same, as the current user.
// A child that cannot drop its privileges or ends abnormally raises std::runtime_error.
bool RunUnprivileged(const std::function<bool()>& check);

} // namespace qo::test
