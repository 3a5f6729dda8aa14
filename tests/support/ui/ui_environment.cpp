#include "support/ui/ui_environment.h"

namespace qo::test {

UiEnvironment::UiEnvironment(std::vector<ScreenGeometry> screens)
    : application_(std::move(screens)), previous_(SetUiPort(&port_)) {}

UiEnvironment::~UiEnvironment() {
    SetUiPort(previous_);
}

} // namespace qo::test
