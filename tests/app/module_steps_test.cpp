#include "app/module_steps.h"

#include "app/program_constants.h"

#include "common/embedded_resources.h"
#include "common/screen_cursors.h"
#include "common/serializable_component.h"
#include "common/session_environment.h"
#include "core/messages/cursor_manager_access.h"
#include "core/session/params.h"
#include "core/session/session.h"
#include "core/session/session_companions.h"
#include "core/settings/setting_links.h"
#include "devices/tablets/biometric_data.h"
#include "devices/tablets/tablet_models.h"
#include "devices/tablets/tablet_sdk_access.h"
#include "devices/terminal_server/terminal_server.h"
#include "support/fake_cursor_enforcer.h"
#include "support/fake_monitor_source.h"
#include "support/fake_registration_service.h"
#include "support/scripted_broker.h"
#include "support/test_broker.h"
#include "support/zip_builder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

namespace qo {
namespace {

TEST(ModuleSteps, HelperUnitAnswersTheSettingsRemoteSessionQuestion) {
    setenv("XRDP_SESSION", "1", 1);
    RunStartUpSteps();
    SetComBrokerProbe([] { return true; });
    ASSERT_TRUE(SettingLinks().RemoteSessionWithBroker);
    EXPECT_TRUE(SettingLinks().RemoteSessionWithBroker());
    unsetenv("XRDP_SESSION");
    EXPECT_FALSE(SettingLinks().RemoteSessionWithBroker());
    RunShutDownSteps();
    EXPECT_FALSE(SettingLinks().RemoteSessionWithBroker);
    SetComBrokerProbe(nullptr);
}

// A registered clipboard format lasts as long as the program (its step has no shut-down), so an earlier test of
// the same process may have registered it already.
TEST(ModuleSteps, StartUpRegistersTheClipboardFormats) {
    RunStartUpSteps();
    EXPECT_EQ(SignatureClipboardFormat(), "com.orvanta.quillora.clipboard.signature");
    EXPECT_EQ(SerializableClipboardFormat(), "TClipboardComponent");
    RunShutDownSteps();
}

// The cursor list lasts as long as the program, so an earlier test of the same process may have filled it: start-up
// puts the pen in place of whatever number five holds.
TEST(ModuleSteps, StartUpInstallsThePenAsCursorNumberFive) {
    const std::array<std::uint8_t, 3> standIn{1, 2, 3};
    InstallScreenCursor(5, standIn, 0, 0);
    RunStartUpSteps();
    const std::optional<ScreenCursorImage> cursor = FindScreenCursor(5);
    ASSERT_TRUE(cursor);
    const std::span<const std::uint8_t> resource = GetResource("RES_CURSOR_SIGN");
    EXPECT_TRUE(std::ranges::equal(cursor->Png, resource));
    constexpr std::array<std::uint8_t, 8> kPngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    ASSERT_GE(resource.size(), kPngSignature.size());
    EXPECT_TRUE(std::ranges::equal(resource.first(kPngSignature.size()), kPngSignature));
    RunShutDownSteps();
}

// In a remote session the cursor manager has the client confine its mouse, through the broker on the user's
// socket; without a broker it confines the mouse here, as outside a remote session.
TEST(ModuleSteps, TheTerminalServerBridgeReachesTheClientThroughTheBroker) {
    const test::FakeMonitorSource monitors({{"DP-1", TRect{0, 0, 1920, 1080}, TRect{0, 0, 1920, 1040}, true},
                                            {"DP-2", TRect{1920, 0, 3200, 1024}, TRect{1920, 0, 3200, 1000}, false}});
    test::FakeCursorEnforcer desktop;
    setenv("SSH_CONNECTION", "192.0.2.7 50022 192.0.2.1 22", 1);
    RunStartUpSteps();
    ASSERT_TRUE(GetTerminalServerFactory());
    auto session = TQoMemorySession::Create();
    session->ParamsEx().SetValue("AdvancedSignature.MouseControl", "1");
    session->ParamsEx().SetValue("AdvancedSignature.TerminalServerMode", "1");
    ICursorManager& manager = *GetCursorManager();

    manager.AddFormConstraints(*session, "4242");
    EXPECT_EQ(desktop.AppliedSet, "4242");
    manager.RemoveFormConstraints(*session, "4242");
    EXPECT_EQ(desktop.AppliedSet, "");

    {
        // A client that supports nothing it is asked for.
        const test::TestBroker broker([](const test::BrokerRequest&) {
            return test::BrokerReply{test::BrokerReply::Ok, "@NS"};
        });
        manager.AddFormConstraints(*session, "4242");
        manager.RestoreSessionCursorPosition(*session, "4242");
        manager.RemoveFormConstraints(*session, "4242");
        EXPECT_THAT(broker.Journal(),
                    testing::ElementsAre(testing::StartsWith("Echo(ClientSDKVersion=4|"),
                                         "PrimaryMonitorConstraints(4242)", "Echo(RestoreCursorPosition=4242|)",
                                         "RemoveConstraints(4242)"));
        EXPECT_EQ(desktop.AppliedSet, "");
    }

    session.reset();
    RunShutDownSteps();
    EXPECT_FALSE(GetTerminalServerFactory());
    EXPECT_FALSE(IsRemoteSessionWithBroker());
    unsetenv("SSH_CONNECTION");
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

// Strokes that the client hands back replay at the sample rate of the session's tablet model (200 a second for
// the default pad), and without a pause once the tablet models are gone.
TEST(ModuleSteps, StrokesFromTheClientReplayAtTheSessionsTabletRate) {
    RunStartUpSteps();
    const auto session = TQoMemorySession::Create();
    test::ScriptedBroker broker;
    test::FakeWaitClock clock;
    broker.Answer("@NS");
    TQOTSServer bridge(*session, "qots.qotcore", broker,
                       {[&] { return clock.Now(); },
                        [&](std::chrono::milliseconds pause) {
                            clock.Pauses.push_back(pause);
                        }});
    const std::string event = "@ED://01?" + test::FakeRegistrationService::EncodeBase64(
                                                test::MakeZip({{"params", "10;20;3;4;5;0|11;21;3;4;5;0"}}));
    bridge.HandleClientEvent(event);
    EXPECT_EQ(clock.Pauses, std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(5)));

    RunShutDownSteps();
    clock.Pauses.clear();
    bridge.HandleClientEvent(event);
    EXPECT_TRUE(clock.Pauses.empty());
}

} // namespace
} // namespace qo
