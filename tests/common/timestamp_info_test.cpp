#include "common/timestamp_info.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(TimestampInfoTest, ClearingEmptiesTheConfiguration) {
    TTimestampConfig config{"https://tsa.quillora.example", "utente", "segreto"};
    ClearTimestampConfig(config);
    EXPECT_TRUE(config.Url.empty());
    EXPECT_TRUE(config.User.empty());
    EXPECT_TRUE(config.Password.empty());
}

} // namespace
} // namespace qo
