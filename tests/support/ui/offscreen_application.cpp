#include "support/ui/offscreen_application.h"

#include "ui/qo_application.h"

#include <cstdlib>
#include <fstream>

namespace qo::test {

OffscreenApplication::OffscreenApplication(std::vector<ScreenGeometry> screens) {
    const std::filesystem::path config = dir_.Path() / "screens.json";
    {
        std::ofstream out(config);
        out << R"({"windowFrameMargins": false, "screens": [)";
        for (std::size_t i = 0; i < screens.size(); ++i) {
            const ScreenGeometry& s = screens[i];
            out << (i ? "," : "") << R"({"name": "screen)" << i << R"(", "x": )" << s.X << R"(, "y": )" << s.Y
                << R"(, "width": )" << s.Width << R"(, "height": )" << s.Height << R"(, "logicalDpi": )" << s.LogicalDpi
                << R"(, "logicalBaseDpi": 96, "dpr": 1})";
        }
        out << "]}";
    }
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
    setenv("QT_QPA_OFFSCREEN_NO_GLX", "1", 1);
    app_ = std::make_unique<QoApplication>(argc_, argv_);
}

OffscreenApplication::~OffscreenApplication() = default;

} // namespace qo::test
