#pragma once

#include <string>

namespace qo::test {

// A test that this machine cannot run (no root, a kernel file that cannot be written) is skipped with the reason;
// in CI (CI set), which is made to run every test, it fails with it instead. The caller returns after it.
void SkipOrFailInCI(const std::string& reason);

} // namespace qo::test
