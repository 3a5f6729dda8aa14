#include "app/module_steps.h"

#include "app/program_constants.h"

#include "common/serializable_component.h"
#include "common/session_environment.h"
#include "core/session/session_companions.h"
#include "core/settings/setting_links.h"
#include "devices/biometric_data.h"
#include "devices/tablet_models.h"
#include "devices/tablet_sdk_access.h"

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

TEST(ModuleSteps, TheTabletModelsLiveFromStartUpToShutDown) {
    RunStartUpSteps();
    ASSERT_NE(GetSignatureDevices(), nullptr);
    EXPECT_EQ(GetSignatureDevices()->Count(), 53);
    EXPECT_TRUE(GetCanvasAreaFitter());
    EXPECT_TRUE(SettingLinks().TabletModelUnlocksPrimaryMonitor);
    ASSERT_NE(CurrentBiometricDataClass(), nullptr);
    EXPECT_EQ(CurrentBiometricDataClass()(0)->Properties().ClassName(), "TBiometricDataPersistent1");
    EXPECT_TRUE(TabletSdkLinks().LoadSTUTabletCore);
    EXPECT_TRUE(TabletSdkLinks().CreateSdkManager);
    RunShutDownSteps();
    EXPECT_FALSE(TabletSdkLinks().LoadSTUTabletCore);
    EXPECT_FALSE(TabletSdkLinks().CreateSdkManager);
    EXPECT_EQ(GetSignatureDevices(), nullptr);
    EXPECT_FALSE(GetCanvasAreaFitter());
    EXPECT_EQ(CurrentBiometricDataClass(), nullptr);
}

} // namespace
} // namespace qo
