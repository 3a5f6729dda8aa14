#include "app/module_steps.h"

#include "app/program_constants.h"

#include "core/settings/setting_links.h"
#include "common/serializable_component.h"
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

TEST(ModuleSteps, StartUpRegistersTheClipboardFormats) {
    EXPECT_TRUE(SignatureClipboardFormat().empty());
    RunStartUpSteps();
    EXPECT_EQ(SignatureClipboardFormat(), "com.orvanta.quillora.clipboard.signature");
    EXPECT_EQ(SerializableClipboardFormat(), "TClipboardComponent");
    RunShutDownSteps();
}

} // namespace
} // namespace qo
