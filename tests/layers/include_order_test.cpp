// Includes run one way only: a file includes headers of its own layer or of the layers below it. A layer
// reaches a higher one only through an interface or a registration point that it declares itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace qo {
namespace {

namespace fs = std::filesystem;

struct LayerRow {
    std::string_view Folder; // below src/, with a trailing "/"; a file's own path for a file with a rank of its own
    int Rank;                // a file may include headers whose rank is lower, or its own folder's
};

// platform <- common <- core (settings <- texts <- session <- messages) <- devices <- services <- app <- ui, x11
// <- entry <- main.cpp. Inside a floor its folders are ordered too: the tablets use the screen and the terminal-server
// bridge; every concern of services uses transport and the registry, remote signing uses the registration
// service's types, the archive is a remote signing service, and the catalogue (the service-type table and the
// registry's start-up step) names every kind. Folders of the same rank (ui and x11, the cards and the screen...) do
// not include each other. The first row a path starts with is its own.
constexpr std::array kLayers{
    LayerRow{"platform/", 0},
    LayerRow{"common/", 10},
    LayerRow{"core/settings/", 20},
    LayerRow{"core/texts/", 21},
    LayerRow{"core/session/", 22},
    LayerRow{"core/messages/", 23},
    LayerRow{"devices/cards/", 30},
    LayerRow{"devices/screen/", 30},
    LayerRow{"devices/terminal_server/", 30},
    LayerRow{"devices/tablets/", 31},
    LayerRow{"services/transport/", 40},
    LayerRow{"services/registry/", 41},
    LayerRow{"services/registration/", 42},
    LayerRow{"services/timestamps/", 42},
    LayerRow{"services/remote_signing/", 43},
    LayerRow{"services/archive/", 44},
    LayerRow{"services/catalogue/", 45},
    LayerRow{"app/", 50},
    LayerRow{"ui/", 60},
    LayerRow{"x11/", 60},
    LayerRow{"entry/", 65},
    LayerRow{"main.cpp", 70},
};

std::optional<LayerRow> LayerOf(std::string_view path) {
    for (const LayerRow& row : kLayers) {
        if (path.substr(0, row.Folder.size()) == row.Folder) {
            return row;
        }
    }
    return std::nullopt;
}

struct Violation {
    std::string File;
    int Line;
    std::string Included;
    std::string Rule;
};

std::vector<Violation> ViolationsOf(const fs::path& sourceRoot) {
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Violation> found;
    for (const auto& entry : fs::recursive_directory_iterator(sourceRoot)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::string file = fs::relative(entry.path(), sourceRoot).generic_string();
        const std::optional<LayerRow> own = LayerOf(file);
        if (!own) {
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, include)) {
                continue;
            }
            const std::string included = match[1];
            const std::optional<LayerRow> target = LayerOf(included);
            if (!target || target->Folder == own->Folder || target->Rank < own->Rank) {
                continue;
            }
            found.push_back({file, number, included,
                             std::string(own->Folder) + " must not include " + std::string(target->Folder)});
        }
    }
    return found;
}

TEST(IncludeOrderTest, EveryIncludeRunsDownTheLayers) {
    const fs::path root = QOCA_SOURCE_DIR;
    ASSERT_TRUE(fs::is_directory(root / "core")) << root;
    for (const Violation& v : ViolationsOf(root)) {
        ADD_FAILURE() << v.File << ":" << v.Line << ": includes \"" << v.Included << "\": " << v.Rule;
    }
}

// A source file outside every folder of the table (one left at a floor's root) would escape the check.
TEST(IncludeOrderTest, EverySourceLiesInAFolderOfTheOrder) {
    const fs::path root = QOCA_SOURCE_DIR;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const fs::path& path = entry.path();
        if (entry.is_regular_file() && (path.extension() == ".h" || path.extension() == ".cpp")) {
            const std::string file = fs::relative(path, root).generic_string();
            EXPECT_TRUE(LayerOf(file).has_value()) << file << " lies in no folder of the include order";
        }
    }
}

TEST(IncludeOrderTest, TheCheckFindsAnIncludeAgainstTheOrder) {
    const fs::path root = fs::temp_directory_path() /
                          ("qoca-layers-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::remove_all(root);
    fs::create_directories(root / "common");
    fs::create_directories(root / "core/settings");
    fs::create_directories(root / "ui");
    fs::create_directories(root / "x11");
    fs::create_directories(root / "services/transport");
    fs::create_directories(root / "services/registry");
    fs::create_directories(root / "services/catalogue");
    std::ofstream(root / "common/a.cpp") << "#include \"common/b.h\"\n#include \"platform/c.h\"\n"
                                            "  #  include \"core/settings/d.h\"\n";
    std::ofstream(root / "core/settings/d.h") << "#include \"core/texts/e.h\"\n#include <string>\n";
    std::ofstream(root / "ui/f.cpp") << "#include \"x11/g.h\"\n#include \"app/h.h\"\n";
    std::ofstream(root / "services/transport/i.cpp") << "#include \"services/registry/j.h\"\n";
    std::ofstream(root / "services/catalogue/m.cpp") << "#include \"services/archive/k.h\"\n";
    std::ofstream(root / "services/registry/l.cpp") << "#include \"services/archive/k.h\"\n";
    const std::vector<Violation> found = ViolationsOf(root);
    fs::remove_all(root);
    ASSERT_EQ(found.size(), 5u);
    std::vector<std::string> seen;
    for (const Violation& v : found) {
        seen.push_back(v.File + ":" + std::to_string(v.Line) + " " + v.Rule);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"common/a.cpp:3 common/ must not include core/settings/",
                                              "core/settings/d.h:1 core/settings/ must not include core/texts/",
                                              "services/registry/l.cpp:1 services/registry/ must not include "
                                              "services/archive/",
                                              "services/transport/i.cpp:1 services/transport/ must not include "
                                              "services/registry/",
                                              "ui/f.cpp:1 ui/ must not include x11/"}));
}

} // namespace
} // namespace qo
