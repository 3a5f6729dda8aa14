/*
 * Checks which settings store ChooseSettingStore picks, using a table of cases run through one
 * parameterised test. Each case builds a fixture environment with a settings root and marks the
 * program folder removable or not. It may also write a program INI file and set NoShareSetting
 * under one root, then compares the chosen kind and INI path. The cases set the order of the
 * rules. A removable drive gives qosign.ini whether or not the program INI exists. Otherwise an
 * existing program INI wins, then the program registry key if NoShareSetting is set under the
 * settings root, and otherwise the shared registry key.
 */
#include "core/settings/setting_store_choice.h"

#include "core/settings/setting_options.h"
#include "common/session_environment.h"
#include "support/settings_fixture.h"

#include <fstream>
#include <gtest/gtest.h>

namespace qo {
namespace {

using platform::RegistryRoot;

struct ChoiceCase {
    const char* name;
    bool removable;
    bool programIniExists;
    RegistryRoot settingsRoot;
    // Where "NoShareSetting" = 1 is written: nowhere, or under one root's program subkey.
    std::optional<RegistryRoot> noShareSettingIn;
    TStoreKind expectedKind;
    const char* expectedIni;
};

class StoreChoiceTest : public testing::TestWithParam<ChoiceCase> {};

TEST_P(StoreChoiceTest, FollowsTheDriveTheProgramIniAndNoShareSetting) {
    const ChoiceCase& c = GetParam();
    test::SettingsEnvironment environment(c.settingsRoot);
    environment.SetProgramFolderRemovable(c.removable);
    if (c.programIniExists) {
        std::ofstream(environment.ProgramFolder() + "qoca_setting.ini") << "[General]\n";
    }
    if (c.noShareSettingIn) {
        TSettingOptions::WriteRegistryBool(*c.noShareSettingIn, kProductKeyPath, "qoca", "NoShareSetting", true);
    }
    const TStoreChoice choice = ChooseSettingStore();
    EXPECT_EQ(choice.Kind, c.expectedKind);
    // An empty expectedIni means no INI path is expected; otherwise the expected path is the
    // fixture's program folder plus that file name, so the case table never depends on where the
    // fixture puts the folder.
    EXPECT_EQ(choice.IniPath, *c.expectedIni ? environment.ProgramFolder() + c.expectedIni : "");
    // The drive check is compared with the same flag the fixture set, so the choice above rests on
    // the removable state this case controls.
    EXPECT_EQ(IsRemovableDrive(), c.removable);
}

constexpr auto kUser = RegistryRoot::CurrentUser;
constexpr auto kMachine = RegistryRoot::LocalMachine;

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreChoiceTest,
    testing::Values(
        ChoiceCase{"RemovableDriveUsesQosignIniEvenWithoutIt", true, false, kUser, kUser, skIniFile, "qosign.ini"},
        ChoiceCase{"RemovableDriveIgnoresTheProgramIni", true, true, kUser, {}, skIniFile, "qosign.ini"},
        ChoiceCase{"ProgramIniWhenItExists", false, true, kUser, kUser, skIniFile, "qoca_setting.ini"},
        ChoiceCase{"SharedKeyOfTheUser", false, false, kUser, {}, skSharedRegistry, ""},
        ChoiceCase{"NoShareSettingOfTheUser", false, false, kUser, kUser, skProgramRegistry, ""},
        ChoiceCase{"SharedKeyOfTheMachine", false, false, kMachine, {}, skSharedRegistry, ""},
        ChoiceCase{"NoShareSettingOfTheMachine", false, false, kMachine, kMachine, skProgramRegistry, ""},
        // "NoShareSetting" counts only under the settings root.
        ChoiceCase{"NoShareSettingOfTheOtherRootIsIgnored", false, false, kMachine, kUser, skSharedRegistry, ""},
        ChoiceCase{"NoShareSettingOfTheMachineWithAUserRoot", false, false, kUser, kMachine, skSharedRegistry, ""}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace qo
