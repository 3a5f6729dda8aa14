#include "support/unmet_need.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qo::test {

void SkipOrFailInCI(const std::string& reason) {
    if (std::getenv("CI")) {
        ADD_FAILURE() << reason << "; CI runs every test";
        return;
    }
    GTEST_SKIP() << reason;
}

} // namespace qo::test
