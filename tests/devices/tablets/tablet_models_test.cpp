/*
 * Checks the table of tablet models: one row for each enumerator, the columns each row carries,
 * and the mapping between a row and its pad or tablet PC family number. It also checks how the
 * session settings pick a model, how the generic tablet PC is named in the session language, and
 * how a model's USB ids are matched against a HID device list. TabletModelsStartUp builds the list
 * of signature devices and hooks the canvas-area fitter, the primary-monitor unlock setting and
 * the message tablet name into the configured model. TabletModelsShutDown removes all three again.
 */
#include "devices/tablets/tablet_models.h"

#include "core/messages/message_layer.h"
#include "core/session/params.h"
#include "core/session/session.h"
#include "core/settings/setting_links.h"
#include "core/settings/setting_options.h"
#include "support/session_environment.h"
#include "support/settings_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace qo {
namespace {

// The flags of a record in the model table's letters.
std::string Flags(const TTabletModelInfo& info) {
    // Letters are appended in the fixed order T, D, X, U, M, P, so a DTU-1141 row gives "TDUM" and
    // a row with no flags gives "".
    std::string flags;
    const std::pair<bool, char> letters[] = {{info.IsTabletPC, 'T'},
                                             {info.IsPenDisplay, 'D'},
                                             {info.FlagX, 'X'},
                                             {info.UnlocksPrimaryMonitor, 'U'},
                                             {info.SizedFromTabletMonitor, 'M'},
                                             {info.FlagP, 'P'}};
    for (const auto& [set, letter] : letters) {
        if (set) {
            flags += letter;
        }
    }
    return flags;
}

// A HID list that returns the vendor and product pairs it was built with.
class FakeHidDevices : public IHidDeviceList {
public:
    explicit FakeHidDevices(std::vector<THidDeviceId> devices) : devices_(std::move(devices)) {}
    std::vector<THidDeviceId> Devices() override { return devices_; }

private:
    std::vector<THidDeviceId> devices_;
};

// Rows up to tmWACOM_STU530 are pads and map back through their device model number. Later rows
// map back through their tablet PC number. Every row except the unknown one has a resolution of
// 2540.
TEST(TabletModelsTest, EveryModelHasItsRowInEnumerationOrder) {
    constexpr int kModels = 54;
    ASSERT_EQ(std::size(EnumNameTable<TTabletModel>::Names), static_cast<std::size_t>(kModels));
    for (int i = 0; i < kModels; ++i) {
        const auto model = static_cast<TTabletModel>(i);
        const std::string_view name = EnumToName(model);
        SCOPED_TRACE(name);
        EXPECT_EQ(NameToEnum<TTabletModel>(name), i);
        const TTabletModelInfo info = GetTabletModelInfo(model);
        // A row's number leads back to it through its family's mapping.
        if (i == tmUNKNOWN) {
            EXPECT_TRUE(info.Name.empty());
            EXPECT_EQ(info.Resolution, 0);
        } else if (i <= tmWACOM_STU530) {
            EXPECT_EQ(DeviceModelToTabletModel(static_cast<TTabletDeviceModel>(info.Number)), model);
            EXPECT_EQ(info.Resolution, 2540);
            // The pads capture over their whole screen.
            EXPECT_EQ(info.SignatureAreaWidth, info.ScreenWidth);
            EXPECT_EQ(info.SignatureAreaHeight, info.ScreenHeight);
        } else {
            EXPECT_EQ(TabletPCModelToTabletModel(static_cast<TTabletPCModel>(info.Number)), model);
            EXPECT_EQ(info.Resolution, 2540);
        }
    }
    // A lower-case name is also accepted here.
    EXPECT_EQ(NameToEnum<TTabletModel>("tmwacom_stu430"), tmWACOM_STU430);
    // One past the last enumerator gives a record with an empty name.
    EXPECT_EQ(GetTabletModelInfo(static_cast<TTabletModel>(kModels)).Name, "");
}

TEST(TabletModelsTest, RecordsCarryTheirColumns) {
    // Every row with USB ids, a tag or a flag besides T; every other row is a plain tablet PC (or a pad) and
    // has none of them.
    struct Special {
        std::string flags;
        std::uint16_t vendor;
        std::uint16_t product;
        std::string tag;
    };
    const std::map<TTabletModel, Special> special = {
        {tmWACOM_STU300, {"", 0x056A, 0x00A2, ""}},
        {tmWACOM_STU500, {"", 0x056A, 0x00A1, ""}},
        {tmWACOM_STU520, {"", 0x056A, 0x00A3, ""}},
        {tmWACOM_STU430, {"", 0x056A, 0x00A4, ""}},
        {tmWACOM_STU530, {"", 0x056A, 0x00A5, ""}},
        {tmEURONOVATE_ENSIGN, {"TDXP", 0x27D2, 0x4957, "PCT"}},
        {tmORVANTA_SIGNPAD, {"TD", 0, 0, ""}},
        {tmWACOM_ADONIS, {"TDU", 0x056A, 0x00FB, "DTU-1031"}},
        {tmWACOM_INTUOS, {"X", 0x056A, 0x0028, ""}},
        {tmELCOM_SECURE_SIGN, {"TD", 0x1D22, 0x1008, ""}},
        {tmEURONOVATE_ENSIGN_12M, {"TX", 0, 0, ""}},
        {tmWACOM_CINTIQ_COMPANION_HYBRID_13HD, {"TD", 0x056A, 0x0307, ""}},
        {tmWACOM_DTU1031X, {"TDU", 0x056A, 0x032F, "DTU-1031X"}},
        {tmBANCOR_TABLET_10, {"TDUP", 0x172F, 0x005B, "PCT"}},
        {tmWACOM_DTU1141, {"TDUM", 0x056A, 0x0336, "DTU-1141"}},
    };
    // The only row before tmGENERIC_TABLET_PC that is missing from the map is tmUNKNOWN, which
    // expects no flags at all. Every later row that is missing expects just "T".
    for (int i = tmUNKNOWN; i <= tmMICROSOFT_SURFACE_3; ++i) {
        const auto model = static_cast<TTabletModel>(i);
        SCOPED_TRACE(EnumToName(model));
        const TTabletModelInfo info = GetTabletModelInfo(model);
        const auto found = special.find(model);
        const Special expected =
            found != special.end() ? found->second : Special{i >= tmGENERIC_TABLET_PC ? "T" : "", 0, 0, ""};
        EXPECT_EQ(Flags(info), expected.flags);
        EXPECT_EQ(info.UsbVendorId, expected.vendor);
        EXPECT_EQ(info.UsbProductId, expected.product);
        EXPECT_EQ(info.Tag, expected.tag);
        EXPECT_FALSE(info.ReservedFlag1 || info.ReservedFlag2);
        EXPECT_EQ(info.Reserved1 + info.Reserved2 + info.Reserved3, 0);
    }

    const TTabletModelInfo stu300 = GetTabletModelInfo(tmWACOM_STU300);
    EXPECT_EQ(stu300.Name, "Wacom STU-300");
    // Each pad carries its own second code: STU-300 has 2, STU-500 has 1, STU-520 has 3 and
    // STU-430 has 0.
    EXPECT_EQ(stu300.SecondModelCode, 2);
    EXPECT_EQ(GetTabletModelInfo(tmWACOM_STU500).SecondModelCode, 1);
    EXPECT_EQ(GetTabletModelInfo(tmWACOM_STU520).SecondModelCode, 3);
    EXPECT_EQ(GetTabletModelInfo(tmWACOM_STU430).SecondModelCode, 0);
    EXPECT_EQ(stu300.SampleRate, 200);
    EXPECT_EQ(stu300.PressureLevels, 512);

    const TTabletModelInfo toshiba = GetTabletModelInfo(tmTOSHIBA_PORTEGE_Z10T);
    EXPECT_EQ(toshiba.Name, "Toshiba Pot\xC3\xA9g\xC3\xA9 Z10t");
    EXPECT_EQ(toshiba.Number, tpcToshibaPortegeZ10t);

    const TTabletModelInfo surfacePro3 = GetTabletModelInfo(tmMICROSOFT_SURFACE_PRO_3);
    EXPECT_DOUBLE_EQ(surfacePro3.PhysicalWidth, 254);
    EXPECT_DOUBLE_EQ(surfacePro3.PhysicalHeight, 169.5);
    EXPECT_EQ(surfacePro3.ScreenWidth, 2160);
    EXPECT_EQ(surfacePro3.ScreenHeight, 1440);
    EXPECT_EQ(GetTabletModelInfo(tmFUJITSU_Q550).SampleRate, 100);
    EXPECT_EQ(GetTabletModelInfo(tmHP_ELITEBOOK_REVOLVE_810).Name, "HP EliteBook Revole 810");
}

TEST(TabletModelsTest, FamilyModelsMapToTheirRows) {
    EXPECT_EQ(DeviceModelToTabletModel(tdWacomSTU430), tmWACOM_STU430);
    EXPECT_EQ(DeviceModelToTabletModel(tdWacomSTU300), tmWACOM_STU300);
    EXPECT_EQ(DeviceModelToTabletModel(tdWacomSTU530), tmWACOM_STU530);
    EXPECT_EQ(TabletPCModelToTabletModel(tpcGeneric), tmGENERIC_TABLET_PC);
    EXPECT_EQ(TabletPCModelToTabletModel(tpcMicrosoftSurface3), tmMICROSOFT_SURFACE_3);
    // Numbers outside the families, here -1, 0 and 6 for pads and -1, 0 and 49 for tablet PCs, map
    // to tmUNKNOWN.
    for (const int outside : {-1, 0, 6}) {
        EXPECT_EQ(DeviceModelToTabletModel(static_cast<TTabletDeviceModel>(outside)), tmUNKNOWN);
    }
    for (const int outside : {-1, 0, 49}) {
        EXPECT_EQ(TabletPCModelToTabletModel(static_cast<TTabletPCModel>(outside)), tmUNKNOWN);
    }
}

TEST(TabletModelsTest, TheSessionModelFollowsTheSettings) {
    test::SettingsEnvironment environment;
    const auto session = TQoMemorySession::Create();
    TSettingOptions& settings = session->GetSettingOptions();
    // The defaults: a pad, the STU-520.
    EXPECT_EQ(GetSessionTabletModel(*session), tmWACOM_STU520);

    // While FromTabletPC is off, the pad model setting decides.
    settings.SetADVANCED_SIGNATURE_TABLET_MODEL(tdWacomSTU430);
    EXPECT_EQ(GetSessionTabletModel(*session), tmWACOM_STU430);
    EXPECT_EQ(GetSessionTabletModelInfo(*session).Name, "Wacom STU-430");

    // Once FromTabletPC is on, the tablet PC model setting decides instead, and the pad setting of
    // STU-430 is kept but not used.
    settings.SetADVANCED_SIGNATURE_FROM_TABLETPC(true);
    settings.SetADVANCED_SIGNATURE_TABLETPC_MODEL(tpcGeneric);
    EXPECT_EQ(GetSessionTabletModel(*session), tmGENERIC_TABLET_PC);
    settings.SetADVANCED_SIGNATURE_TABLETPC_MODEL(tpcWacomDTU1141);
    EXPECT_EQ(GetSessionTabletModel(*session), tmWACOM_DTU1141);
    // A session parameter overrides the store, as for every setting.
    session->ParamsEx().SetValue("AdvancedSignature.FromTabletPC", "0");
    EXPECT_EQ(GetSessionTabletModel(*session), tmWACOM_STU430);
}

TEST(TabletModelsTest, TheGenericTabletPCIsNamedInTheSessionLanguage) {
    test::SettingsEnvironment environment;
    const auto session = TQoMemorySession::Create();
    // The default language gives "Generico", and the same name comes back with no session.
    EXPECT_EQ(GetTabletModelName(session.get(), tmGENERIC_TABLET_PC), "Generico");
    EXPECT_EQ(GetTabletModelName(nullptr, tmGENERIC_TABLET_PC), "Generico");
    // Other rows keep their record names, and the unknown row gives an empty name.
    EXPECT_EQ(GetTabletModelName(session.get(), tmWACOM_ADONIS), "Wacom DTU-1031 (Adonis)");
    EXPECT_EQ(GetTabletModelName(session.get(), tmUNKNOWN), "");

    // Forcing English through the settings hook changes the name only when a session is passed.
    SettingLinks().ReadLanguage = [] {
        return ltEnglish;
    };
    EXPECT_EQ(GetTabletModelName(session.get(), tmGENERIC_TABLET_PC), "Generic");
    // Without a session the record's name stands.
    EXPECT_EQ(GetTabletModelName(nullptr, tmGENERIC_TABLET_PC), "Generico");
    // The hook is cleared so that later tests read the language from the store again.
    SettingLinks().ReadLanguage = nullptr;
}

TEST(TabletModelsTest, TheTabletDeviceIsFoundByItsUsbIds) {
    // The list holds the STU-430's vendor and product pair, plus one pair that belongs to none of
    // these models.
    FakeHidDevices devices({{0x046D, 0xC52B}, {0x056A, 0x00A4}});
    EXPECT_EQ(FindTabletDevice(GetTabletModelInfo(tmWACOM_STU430), devices), hsFound);
    // The STU-530's ids are not in the list, so it is not found although the list is not empty.
    EXPECT_EQ(FindTabletDevice(GetTabletModelInfo(tmWACOM_STU530), devices), hsNotFound);
    // A model without USB ids is never looked for.
    EXPECT_EQ(FindTabletDevice(GetTabletModelInfo(tmGENERIC_TABLET_PC), devices), hsNoDevices);
    FakeHidDevices none({});
    // An empty list gives hsNoDevices even for a model that has USB ids.
    EXPECT_EQ(FindTabletDevice(GetTabletModelInfo(tmWACOM_STU430), none), hsNoDevices);
}

TEST(TabletModelsTest, StartUpMakesTheDeviceListAndServesWhatWaitsForTheModels) {
    test::SessionEnvironment environment;
    TQoMemorySession* const session = &environment.Session();
    // Before start-up there is neither a device list nor a fitter.
    EXPECT_EQ(GetSignatureDevices(), nullptr);
    EXPECT_FALSE(GetCanvasAreaFitter());

    TabletModelsStartUp();
    const TSignatureDevices* devices = GetSignatureDevices();
    ASSERT_NE(devices, nullptr);
    // There are 53 devices, one for each row except tmUNKNOWN, so item i is model i + 1.
    ASSERT_EQ(devices->Count(), 53);
    for (int i = 0; i < devices->Count(); ++i) {
        EXPECT_EQ(devices->Items(i).Model(), static_cast<TTabletModel>(i + 1));
        EXPECT_EQ(devices->Items(i).Info().Name, GetTabletModelInfo(static_cast<TTabletModel>(i + 1)).Name);
    }

    // The canvas area of the host is fitted to the configured pad's signature area (800 x 480 for the
    // STU-520): shrunk into the size the host gave, with the ratio of the area.
    TParamsEx& params = session->ParamsEx();
    params.SetBiometricDataCanvasAreaWidth(1000);
    params.SetBiometricDataCanvasAreaHeight(1000);
    // 1000 x 1000 is fitted to 800:480 by keeping the width: 1000 x 480 / 800 = 600.
    EXPECT_TRUE(params.FitCanvasArea());
    EXPECT_EQ(params.GetBiometricDataCanvasAreaWidth(), 1000);
    EXPECT_EQ(params.GetBiometricDataCanvasAreaHeight(), 600);
    // A size already of that ratio stays.
    params.SetBiometricDataCanvasAreaWidth(402);
    params.SetBiometricDataCanvasAreaHeight(240);
    // 402 x 480 / 800 = 241.2 lies within 2 of 240, so the height stays 240. The call still
    // returns true.
    EXPECT_TRUE(params.FitCanvasArea());
    EXPECT_EQ(params.GetBiometricDataCanvasAreaWidth(), 402);

    // The primary-monitor unlock of the settings asks the configured model's flag U.
    TSettingOptions& settings = session->GetSettingOptions();
    // The value 1 is in the store, but the getter also asks the configured STU-520, which has no U
    // flag, so it reads false.
    settings.WriteString("AdvancedSignature", "MouseControlPrimaryMonitorUnlock", "1");
    EXPECT_FALSE(settings.GetADVANCED_SIGNATURE_MOUSE_CONTROL_PRIMARY_MONITOR_UNLOCK());
    settings.SetADVANCED_SIGNATURE_FROM_TABLETPC(true);
    // The DTU-1141 row has the flags TDUM, so the same stored 1 now reads true.
    settings.SetADVANCED_SIGNATURE_TABLETPC_MODEL(tpcWacomDTU1141);
    EXPECT_TRUE(settings.GetADVANCED_SIGNATURE_MOUSE_CONTROL_PRIMARY_MONITOR_UNLOCK());

    // Messages about the tablet name the configured model.
    settings.SetADVANCED_SIGNATURE_TABLETPC_MODEL(tpcGeneric);
    EXPECT_EQ(MessageTextContextOf(*session).TabletName, "Generico");

    // Shut-down removes the device list, the fitter and the unlock hook.
    TabletModelsShutDown();
    EXPECT_EQ(GetSignatureDevices(), nullptr);
    EXPECT_FALSE(GetCanvasAreaFitter());
    EXPECT_FALSE(SettingLinks().TabletModelUnlocksPrimaryMonitor);
}

} // namespace
} // namespace qo
