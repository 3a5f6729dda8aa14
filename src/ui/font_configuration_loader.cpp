#include "ui/font_configuration_loader.h"

#include <fontconfig/fontconfig.h>

namespace qo {

// Qt's font database asks fontconfig for its configuration on the first text and finds it loaded. A failure
// here is left to that request, which falls back as it always does.
TFontConfigurationLoader::TFontConfigurationLoader() : thread_([] { FcInit(); }) {}

void TFontConfigurationLoader::Wait() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

} // namespace qo
