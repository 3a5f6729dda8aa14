#include "app/module_steps.h"

#include "app/setting_links.h"
#include "common/session_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qo {
namespace {

TEST(ModuleSteps, HelperUnitAnswersTheSettingsRemoteSessionQuestion) {
    setenv("XRDP_SESSION", "1", 1);
    SetComBrokerProbe([] { return true; });
    RunStartUpSteps();
    ASSERT_TRUE(SettingLinks().RemoteSessionWithBroker);
    EXPECT_TRUE(SettingLinks().RemoteSessionWithBroker());
    unsetenv("XRDP_SESSION");
    EXPECT_FALSE(SettingLinks().RemoteSessionWithBroker());
    RunShutDownSteps();
    EXPECT_FALSE(SettingLinks().RemoteSessionWithBroker);
    SetComBrokerProbe(nullptr);
}

} // namespace
} // namespace qo
