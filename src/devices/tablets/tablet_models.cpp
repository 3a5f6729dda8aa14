/*
 * Holds a constant table of tablet models indexed by TTabletModel, and maps the two settings
 * enumerations, for pads and for tablet PCs, onto its rows by offset from each family's first row.
 * TabletModelsStartUp builds the list of signature devices and installs session callbacks for
 * canvas fitting, primary-monitor unlock, the tablet name and the sample rate. Each callback finds
 * the session's model through this table. TabletModelsShutDown removes the same callbacks and the
 * list, so lookups through them stop after it. A static_assert keeps the table in enumeration
 * order, which every lookup by index relies on.
 */
#include "devices/tablets/tablet_models.h"

#include "core/messages/message_layer.h"
#include "core/session/session.h"
#include "core/session/session_companions.h"
#include "core/session/session_language.h"
#include "core/settings/setting_links.h"
#include "core/settings/setting_options.h"
#include "devices/tablets/signature_area.h"
#include "devices/terminal_server/terminal_server.h"

namespace qo {

namespace {

// The letters of the model table's flags: T tablet PC, D pen display, X, U primary-monitor unlock, M area
// from the tablet monitor, P. An unknown letter stops the build.
constexpr void SetFlags(TTabletModelInfo& info, std::string_view flags) {
    // Each letter sets one field; order does not matter, a repeated letter is harmless, and an
    // empty string sets none.
    for (const char letter : flags) {
        switch (letter) {
        case 'T':
            info.IsTabletPC = true;
            break;
        case 'D':
            info.IsPenDisplay = true;
            break;
        case 'X':
            info.FlagX = true;
            break;
        case 'U':
            info.UnlocksPrimaryMonitor = true;
            break;
        case 'M':
            info.SizedFromTabletMonitor = true;
            break;
        case 'P':
            info.FlagP = true;
            break;
        default:
            throw "unknown flag letter";
        }
    }
}

// One row in the columns of the model table; every known model has a resolution of 2540 lines per inch.
constexpr TTabletModelInfo Row(std::string_view name, int number, int secondModelCode, double physicalWidth,
                               double physicalHeight, int sampleRate, int screenWidth, int screenHeight, int areaWidth,
                               int areaHeight, int pressureLevels, std::string_view flags, std::uint16_t usbVendorId,
                               std::uint16_t usbProductId, std::string_view tag) {
    // Fields that Row does not set keep TTabletModelInfo's defaults.
    TTabletModelInfo info;
    info.Name = name;
    info.Number = number;
    info.SecondModelCode = secondModelCode;
    info.PhysicalWidth = physicalWidth;
    info.PhysicalHeight = physicalHeight;
    info.SampleRate = sampleRate;
    info.Resolution = 2540;
    info.ScreenWidth = screenWidth;
    info.ScreenHeight = screenHeight;
    info.SignatureAreaWidth = areaWidth;
    info.SignatureAreaHeight = areaHeight;
    info.PressureLevels = pressureLevels;
    // Called inside a constexpr row, so SetFlags runs at compile time; its throw is what makes a
    // bad letter a build error.
    SetFlags(info, flags);
    info.UsbVendorId = usbVendorId;
    info.UsbProductId = usbProductId;
    info.Tag = tag;
    return info;
}

// Keeping the model beside its record lets RowsFollowTheEnumeration check the table's order.
struct TModelRow {
    TTabletModel Model;
    TTabletModelInfo Info;
};

// name, number in its family, second model code, writing area (mm), sample rate, screen, signature area,
// pressure levels, flags, USB vendor and product id, tag
constexpr TModelRow kModelTable[] = {
    {tmUNKNOWN, {}},
    {tmWACOM_STU300, Row("Wacom STU-300", 1, 2, 99, 25, 200, 396, 100, 396, 100, 512, "", 0x056A, 0x00A2, "")},
    {tmWACOM_STU500, Row("Wacom STU-500", 2, 1, 103.76, 78.32, 200, 640, 480, 640, 480, 512, "", 0x056A, 0x00A1, "")},
    {tmWACOM_STU520, Row("Wacom STU-520", 3, 3, 103.92, 60.48, 200, 800, 480, 800, 480, 512, "", 0x056A, 0x00A3, "")},
    {tmWACOM_STU430, Row("Wacom STU-430", 4, 0, 95.98, 59.98, 200, 320, 200, 320, 200, 1024, "", 0x056A, 0x00A4, "")},
    {tmWACOM_STU530, Row("Wacom STU-530", 5, 0, 108, 64.8, 200, 800, 480, 800, 480, 1024, "", 0x056A, 0x00A5, "")},
    {tmGENERIC_TABLET_PC, Row("Generico", 1, 0, 262, 164, 133, 1024, 768, 600, 360, 1024, "T", 0, 0, "")},
    {tmASUS_B121, Row("ASUS Eee Slate B121", 2, 0, 262, 164, 133, 1024, 768, 600, 360, 256, "T", 0, 0, "")},
    {tmASUS_EP121, Row("ASUS Eee Slate EP121", 3, 0, 262, 164, 133, 1024, 768, 600, 360, 256, "T", 0, 0, "")},
    {tmFUJITSU_Q550, Row("Fujitsu STYLISTIC Q550", 4, 0, 262, 164, 100, 1024, 768, 600, 360, 256, "T", 0, 0, "")},
    {tmSAMSUNG_SLATE_7, Row("Samsung Serie 7 Slate PC", 5, 0, 262, 164, 133, 1366, 768, 600, 360, 256, "T", 0, 0, "")},
    {tmHP_ELITEBOOK_2760p, Row("HP EliteBook 2760p", 6, 0, 262, 164, 133, 1280, 800, 600, 360, 256, "T", 0, 0, "")},
    {tmEURONOVATE_ENSIGN,
     Row("Euronovate ENSign 10", 7, 0, 262, 164, 150, 1024, 600, 600, 360, 1024, "TDXP", 0x27D2, 0x4957, "PCT")},
    {tmPANASONIC_TOUGHBOOK, Row("Panasonic ToughBook", 8, 0, 262, 164, 133, 1024, 768, 600, 360, 256, "T", 0, 0, "")},
    {tmSAMSUNG_ATIV_SMART_PC,
     Row("Samsung ATIV Smart PC", 9, 0, 262, 164, 133, 1366, 768, 600, 360, 1024, "T", 0, 0, "")},
    {tmORVANTA_SIGNPAD, Row("Custom SignPad", 10, 0, 220, 124, 133, 1024, 600, 600, 360, 1024, "TD", 0, 0, "")},
    {tmWACOM_ADONIS,
     Row("Wacom DTU-1031 (Adonis)", 11, 0, 218, 137, 200, 1280, 800, 600, 360, 512, "TDU", 0x056A, 0x00FB, "DTU-1031")},
    {tmDELL_LATITUDE_10, Row("Dell Latitude 10", 12, 0, 220, 125, 133, 1366, 768, 600, 360, 1024, "T", 0, 0, "")},
    {tmSONY_VAIO_DUO_11, Row("Sony Vaio Duo 11", 13, 0, 256, 144, 133, 1920, 1080, 600, 360, 256, "T", 0, 0, "")},
    {tmSONY_VAIO_DUO_13, Row("Sony Vaio Duo 13", 14, 0, 295, 166, 133, 1920, 1080, 600, 360, 256, "T", 0, 0, "")},
    {tmMOTION_COMPUTING_CL900,
     Row("Motion Computing CL900", 15, 0, 225, 125, 133, 1366, 768, 600, 360, 256, "T", 0, 0, "")},
    {tmMOTION_COMPUTING_C5_F5,
     Row("Motion Computing C5-F5", 16, 0, 211, 158, 133, 1024, 768, 600, 360, 256, "T", 0, 0, "")},
    {tmWACOM_INTUOS, Row("Wacom Intuos", 17, 0, 327, 205, 200, 800, 503, 800, 503, 1024, "X", 0x056A, 0x0028, "")},
    {tmMICROSOFT_SURFACE_PRO,
     Row("Microsoft Surface (Pro, Pro 2)", 18, 0, 234, 132, 133, 1920, 1080, 600, 360, 1024, "T", 0, 0, "")},
    {tmLENOVO_THINKPAD_TABLET_2,
     Row("Lenovo ThinkPad Tablet 2", 19, 0, 225, 125, 133, 1366, 768, 600, 360, 1024, "T", 0, 0, "")},
    {tmLENOVO_THINKPAD_HELIX,
     Row("Lenovo ThinkPad Helix", 20, 0, 256, 144, 133, 1920, 1080, 600, 360, 256, "T", 0, 0, "")},
    {tmARBOR_M1042, Row("Arbor M1042", 21, 0, 211, 158, 133, 1024, 768, 600, 360, 1024, "T", 0, 0, "")},
    {tmTOSHIBA_PORTEGE_Z10T,
     Row("Toshiba Potégé Z10t", 22, 0, 256, 144, 133, 1920, 1080, 600, 360, 1024, "T", 0, 0, "")},
    {tmSAMSUNG_ATIV_TAB3, Row("Samsung ATIV Tab 3", 23, 0, 225, 125, 133, 1366, 768, 600, 360, 1024, "T", 0, 0, "")},
    {tmASUS_TAICHI_21, Row("Asus Taichi 21", 24, 0, 256, 144, 133, 1920, 1080, 600, 360, 256, "T", 0, 0, "")},
    {tmASUS_TAICHI_31, Row("Asus Taichi 31", 25, 0, 294, 166, 133, 1920, 1080, 600, 360, 256, "T", 0, 0, "")},
    {tmFUJITSU_Q704, Row("Fujitsu STYLISTIC Q704", 26, 0, 276, 155, 133, 1920, 1080, 600, 360, 1024, "T", 0, 0, "")},
    {tmFUJITSU_Q584, Row("Fujitsu STYLISTIC Q584", 27, 0, 217, 136, 133, 2560, 1600, 600, 360, 1024, "T", 0, 0, "")},
    {tmELCOM_SECURE_SIGN,
     Row("Elcom SecureSign", 28, 0, 197, 147, 133, 1024, 768, 600, 360, 1024, "TD", 0x1D22, 0x1008, "")},
    {tmDELL_VENUE_8, Row("Dell Venue 8", 29, 0, 172, 108, 133, 1280, 800, 600, 360, 256, "T", 0, 0, "")},
    {tmDELL_VENUE_11, Row("Dell Venue 11", 30, 0, 239, 135, 133, 1920, 1080, 600, 360, 256, "T", 0, 0, "")},
    {tmFUJITSU_LIFEBOOK_T902,
     Row("Fujitsu LIFEBOOK T902", 31, 0, 326, 244, 133, 1600, 900, 600, 360, 256, "T", 0, 0, "")},
    {tmFUJITSU_LIFEBOOK_T904,
     Row("Fujitsu LIFEBOOK T904", 32, 0, 293, 165, 133, 2560, 1440, 600, 360, 1024, "T", 0, 0, "")},
    {tmHP_ELITE_PAD_1000, Row("HP Elite Pad 1000 G2", 33, 0, 216, 135, 167, 1920, 1200, 600, 360, 256, "T", 0, 0, "")},
    {tmEURONOVATE_ENSIGN_12M,
     Row("Euronovate ENSign 12M", 34, 0, 256, 144, 200, 1366, 768, 600, 360, 1024, "TX", 0, 0, "")},
    {tmWACOM_CINTIQ_COMPANION_13HD,
     Row("Wacom Cintiq Companion 13HD", 35, 0, 293, 165, 180, 1920, 1080, 600, 360, 2048, "T", 0, 0, "")},
    {tmWACOM_CINTIQ_COMPANION_HYBRID_13HD, Row("Wacom Cintiq Companion Hybrid 13HD", 36, 0, 293, 165, 180, 1920, 1080,
                                               600, 360, 2048, "TD", 0x056A, 0x0307, "")},
    {tmLENOVO_THINKPAD_10, Row("Lenovo ThinkPad 10", 37, 0, 218, 137, 133, 1920, 1200, 600, 360, 1024, "T", 0, 0, "")},
    {tmHP_ELITEBOOK_REVOLVE_810,
     Row("HP EliteBook Revole 810", 38, 0, 256, 144, 133, 1366, 768, 600, 360, 256, "T", 0, 0, "")},
    {tmMICROSOFT_SURFACE_PRO_3,
     Row("Microsoft Surface Pro 3", 39, 0, 254, 169.5, 133, 2160, 1440, 600, 360, 256, "T", 0, 0, "")},
    {tmWACOM_DTU1031X,
     Row("Wacom DTU-1031X", 40, 0, 224, 126, 200, 1024, 600, 600, 360, 512, "TDU", 0x056A, 0x032F, "DTU-1031X")},
    {tmGETAC_F110, Row("Getac F110", 41, 0, 256, 144, 133, 1366, 768, 600, 360, 1024, "T", 0, 0, "")},
    {tmHP_PRO_X2_612, Row("HP Pro X2 612", 42, 0, 276, 155, 133, 1920, 1080, 600, 360, 1024, "T", 0, 0, "")},
    {tmLENOVO_THINKPAD_HELIX2,
     Row("Lenovo ThinkPad Helix 2", 43, 0, 256, 144, 133, 1920, 1080, 600, 360, 1024, "T", 0, 0, "")},
    {tmHP_PRO_TABLET_408, Row("HP Pro Tablet 408", 44, 0, 108, 172, 100, 800, 1280, 600, 360, 256, "T", 0, 0, "")},
    {tmBANCOR_TABLET_10,
     Row("Bancor Tablet 10", 45, 0, 224, 126, 133, 1024, 600, 600, 360, 1024, "TDUP", 0x172F, 0x005B, "PCT")},
    {tmWACOM_DTU1141,
     Row("Wacom DTU-1141", 46, 0, 235, 132, 200, 1920, 1080, 600, 360, 1024, "TDUM", 0x056A, 0x0336, "DTU-1141")},
    {tmDELL_VENUE_10_PRO_5055,
     Row("Dell Venue 10 Pro 5055", 47, 0, 217, 136, 200, 1280, 800, 600, 360, 2048, "T", 0, 0, "")},
    {tmMICROSOFT_SURFACE_3,
     Row("Microsoft Surface 3", 48, 0, 227, 152, 133, 1920, 1280, 600, 360, 1024, "T", 0, 0, "")},
};

// Each row's Model must equal its index, and the table must have exactly one row per enumerated
// name. Inserting a row out of place, or adding an enumerator without a row, fails the build
// instead of shifting every lookup.
constexpr bool RowsFollowTheEnumeration() {
    for (std::size_t i = 0; i < std::size(kModelTable); ++i) {
        if (kModelTable[i].Model != static_cast<TTabletModel>(i)) {
            return false;
        }
    }
    return std::size(kModelTable) == std::size(EnumNameTable<TTabletModel>::Names);
}
static_assert(RowsFollowTheEnumeration());

// The first model of each family in the table; a family member's row is its ordinal after it, less one.
constexpr TTabletModel kFirstPad = tmWACOM_STU300;
constexpr TTabletModel kFirstTabletPC = tmGENERIC_TABLET_PC;

// The tablet-PC setting picks which enumeration the model comes from; a value outside that
// enumeration's range becomes tmUNKNOWN.
TTabletModel ModelOfSettings(const TSettingOptions& settings) {
    return settings.GetADVANCED_SIGNATURE_FROM_TABLETPC()
               ? TabletPCModelToTabletModel(settings.GetADVANCED_SIGNATURE_TABLETPC_MODEL())
               : DeviceModelToTabletModel(settings.GetADVANCED_SIGNATURE_TABLET_MODEL());
}

// Empty until TabletModelsStartUp and again after TabletModelsShutDown.
std::unique_ptr<TSignatureDevices>& SignatureDevicesSlot() {
    static std::unique_ptr<TSignatureDevices> devices;
    return devices;
}

} // namespace

TTabletModelInfo GetTabletModelInfo(TTabletModel model) {
    const auto index = static_cast<std::size_t>(model);
    // An out-of-range model, including a negative value that wraps to a huge size_t, gets the
    // unknown row with all defaults.
    return index < std::size(kModelTable) ? kModelTable[index].Info : kModelTable[tmUNKNOWN].Info;
}

TTabletModel DeviceModelToTabletModel(TTabletDeviceModel model) {
    if (model < tdWacomSTU300 || model > tdWacomSTU530) {
        return tmUNKNOWN;
    }
    // The range's first value maps to kFirstPad, and a value two past it maps to the row two past
    // kFirstPad, the third pad row; this holds only while both enumerations list the pads in the
    // same order.
    return static_cast<TTabletModel>(kFirstPad + (model - tdWacomSTU300));
}

TTabletModel TabletPCModelToTabletModel(TTabletPCModel model) {
    if (model < tpcGeneric || model > tpcMicrosoftSurface3) {
        return tmUNKNOWN;
    }
    // tpcGeneric maps to kFirstTabletPC and each later value to the row as many places on, so the
    // last tablet-PC value, 47 past tpcGeneric, reaches the table's last row.
    return static_cast<TTabletModel>(kFirstTabletPC + (model - tpcGeneric));
}

TTabletModel GetSessionTabletModel(TQoMemorySession& session) {
    return ModelOfSettings(session.GetSettingOptions());
}

TTabletModelInfo GetSessionTabletModelInfo(TQoMemorySession& session) {
    return GetTabletModelInfo(GetSessionTabletModel(session));
}

THidSearchResult FindTabletDevice(const TTabletModelInfo& info, IHidDeviceList& devices) {
    // Both overloads search by the record's vendor and product ids; this one searches the given
    // list, the other the system's.
    return FindHidDevice(info.UsbVendorId, info.UsbProductId, devices);
}

THidSearchResult FindTabletDevice(const TTabletModelInfo& info) {
    return FindHidDevice(info.UsbVendorId, info.UsbProductId);
}

std::string GetTabletModelName(TQoMemorySession* session, TTabletModel model) {
    // The generic tablet PC's name comes from the session's localized texts; without a session, or
    // for any other model, the table's name is used.
    if (model == tmGENERIC_TABLET_PC && session) {
        return GetDataModuleText(*session, "IDS_294");
    }
    return std::string(GetTabletModelInfo(model).Name);
}

TSignatureDevices::TSignatureDevices() {
    // One device per known model in table order; the unknown row at index 0 is skipped.
    for (std::size_t i = tmUNKNOWN + 1; i < std::size(kModelTable); ++i) {
        devices_.push_back(std::make_unique<TSignatureDevice>(static_cast<TTabletModel>(i)));
    }
}

const TSignatureDevices* GetSignatureDevices() {
    // nullptr before start-up and after shutdown; the list stays owned by the slot.
    return SignatureDevicesSlot().get();
}

void TabletModelsStartUp() {
    // Replaces any list from an earlier start-up.
    SignatureDevicesSlot() = std::make_unique<TSignatureDevices>();
    // Pen data reaches the host only at a canvas size with the aspect ratio of the session's signature area.
    SetCanvasAreaFitter([](TQoMemorySession& session, int& width, int& height) {
        // Shrinks without forcing. For example, a session area of 800 × 480 and a canvas of 1000 ×
        // 700 give 1000 × 600, the largest 5:3 pair inside the canvas; a canvas already within 2
        // of the ratio is left as it is.
        const TTabletModelInfo info = GetSessionTabletModelInfo(session);
        return AdjustToAspectRatio(width, height, GetSignatureAreaWidth(info, &session),
                                   GetSignatureAreaHeight(info, &session), true, false);
    });
    SettingLinks().TabletModelUnlocksPrimaryMonitor = [](const TSettingOptions& settings) {
        // The setting's model decides; tmUNKNOWN gives the record's default value.
        return GetTabletModelInfo(ModelOfSettings(settings)).UnlocksPrimaryMonitor;
    };
    SetSessionTabletNameProvider(
        [](TQoMemorySession& session) { return GetTabletModelName(&session, GetSessionTabletModel(session)); });
    // Strokes that the terminal-server client hands back replay at the pace of the session's pad.
    SetTabletSampleRateSource([](TQoMemorySession& session) { return GetSessionTabletModelInfo(session).SampleRate; });
}

void TabletModelsShutDown() {
    // Removes in the reverse order of start-up, the device list last, so no callback outlives the
    // state it reads.
    SetTabletSampleRateSource(nullptr);
    SetSessionTabletNameProvider(nullptr);
    SettingLinks().TabletModelUnlocksPrimaryMonitor = nullptr;
    SetCanvasAreaFitter(nullptr);
    SignatureDevicesSlot().reset();
}

} // namespace qo
