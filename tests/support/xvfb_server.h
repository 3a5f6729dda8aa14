#pragma once

#include "support/spawned_child.h"

#include <string>
#include <vector>

namespace qo::test {

// An X server of the test's own: Xvfb with one screen of the size given (and further options, such as
// "-extension", "XFIXES" to go without one), on a display number it finds free. The constructor returns once
// the server accepts connections (it writes its display number then) and raises std::runtime_error when Xvfb
// cannot start; the server is stopped by its pid when the object goes.
class XvfbServer {
public:
    XvfbServer(int width, int height, const std::vector<std::string>& options = {});

    // ":<number>"
    const std::string& DisplayName() const { return displayName_; }

private:
    SpawnedChild server_;
    std::string displayName_;
};

} // namespace qo::test
