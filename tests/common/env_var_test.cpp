/*
 * Checks that GetEnvVar gives an empty string for an unset variable and returns a 5000-character
 * value whole.
 */
#include "common/env_var.h"

#include "support/locale_environment.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(EnvVar, SetUnsetAndLongValues) {
    unsetenv("QOCA_TEST_VARIABLE");
    EXPECT_EQ(GetEnvVar("QOCA_TEST_VARIABLE"), "");
    const std::string longValue(5000, 'v');
    test::ScopedEnvVar variable("QOCA_TEST_VARIABLE", longValue);
    EXPECT_EQ(GetEnvVar("QOCA_TEST_VARIABLE"), longValue);
}

} // namespace
} // namespace qo
