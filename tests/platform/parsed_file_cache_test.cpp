#include "platform/parsed_file_cache.h"
#include "support/file_fixtures.h"
#include "support/temp_environment.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>

namespace qo::platform {
namespace {

namespace fs = std::filesystem;

int parses = 0;

std::string CountingParse(std::string_view bytes, const fs::path&) {
    ++parses;
    return std::string(bytes);
}

TEST(ParsedFileCacheTest, ParsesAgainOnlyWhenTheFileChanged) {
    const fs::path file = test::TempEnvironment::Current().Root() / "store.txt";
    ParsedFileCache<std::string> cache(&CountingParse);
    EXPECT_EQ(cache.Get(file), nullptr);

    test::WriteFileBytes(file, "one");
    EXPECT_EQ(*cache.Get(file), "one");
    EXPECT_EQ(*cache.Get(file), "one");
    EXPECT_EQ(parses, 1);

    // Replaced by rename with the same size: another inode.
    const fs::path replacement = file.string() + ".new";
    test::WriteFileBytes(replacement, "two");
    fs::rename(replacement, file);
    EXPECT_EQ(*cache.Get(file), "two");
    EXPECT_EQ(parses, 2);

    // Rewritten in place by someone else: another size.
    std::ofstream(file, std::ios::app) << "!";
    EXPECT_EQ(*cache.Get(file), "two!");
    EXPECT_EQ(parses, 3);

    fs::remove(file);
    EXPECT_EQ(cache.Get(file), nullptr);
}

} // namespace
} // namespace qo::platform
