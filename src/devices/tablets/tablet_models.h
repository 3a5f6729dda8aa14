#pragma once

// The signature-capture devices that the program knows: the signature pads and the tablet PCs and pen
// displays, one record of model data each, and the session's configured model.

#include "common/enum_names.h"
#include "common/hid_devices.h"
#include "core/settings/tablet_model_types.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qo {

class TQoMemorySession;

// Every model, in the order of the model table: the unknown model, the pads, then the tablet PCs. No setting
// stores these names ("TabletModel" and "TabletPCModel" store the family enumerations); stored tablet objects do.
enum TTabletModel : int {
    tmUNKNOWN,
    tmWACOM_STU300,
    tmWACOM_STU500,
    tmWACOM_STU520,
    tmWACOM_STU430,
    tmWACOM_STU530,
    tmGENERIC_TABLET_PC,
    tmASUS_B121,
    tmASUS_EP121,
    tmFUJITSU_Q550,
    tmSAMSUNG_SLATE_7,
    tmHP_ELITEBOOK_2760p,
    tmEURONOVATE_ENSIGN,
    tmPANASONIC_TOUGHBOOK,
    tmSAMSUNG_ATIV_SMART_PC,
    tmORVANTA_SIGNPAD,
    tmWACOM_ADONIS,
    tmDELL_LATITUDE_10,
    tmSONY_VAIO_DUO_11,
    tmSONY_VAIO_DUO_13,
    tmMOTION_COMPUTING_CL900,
    tmMOTION_COMPUTING_C5_F5,
    tmWACOM_INTUOS,
    tmMICROSOFT_SURFACE_PRO,
    tmLENOVO_THINKPAD_TABLET_2,
    tmLENOVO_THINKPAD_HELIX,
    tmARBOR_M1042,
    tmTOSHIBA_PORTEGE_Z10T,
    tmSAMSUNG_ATIV_TAB3,
    tmASUS_TAICHI_21,
    tmASUS_TAICHI_31,
    tmFUJITSU_Q704,
    tmFUJITSU_Q584,
    tmELCOM_SECURE_SIGN,
    tmDELL_VENUE_8,
    tmDELL_VENUE_11,
    tmFUJITSU_LIFEBOOK_T902,
    tmFUJITSU_LIFEBOOK_T904,
    tmHP_ELITE_PAD_1000,
    tmEURONOVATE_ENSIGN_12M,
    tmWACOM_CINTIQ_COMPANION_13HD,
    tmWACOM_CINTIQ_COMPANION_HYBRID_13HD,
    tmLENOVO_THINKPAD_10,
    tmHP_ELITEBOOK_REVOLVE_810,
    tmMICROSOFT_SURFACE_PRO_3,
    tmWACOM_DTU1031X,
    tmGETAC_F110,
    tmHP_PRO_X2_612,
    tmLENOVO_THINKPAD_HELIX2,
    tmHP_PRO_TABLET_408,
    tmBANCOR_TABLET_10,
    tmWACOM_DTU1141,
    tmDELL_VENUE_10_PRO_5055,
    tmMICROSOFT_SURFACE_3,
};

template <> struct EnumNameTable<TTabletModel> {
    static constexpr std::string_view Names[] = {
        "tmUNKNOWN",
        "tmWACOM_STU300",
        "tmWACOM_STU500",
        "tmWACOM_STU520",
        "tmWACOM_STU430",
        "tmWACOM_STU530",
        "tmGENERIC_TABLET_PC",
        "tmASUS_B121",
        "tmASUS_EP121",
        "tmFUJITSU_Q550",
        "tmSAMSUNG_SLATE_7",
        "tmHP_ELITEBOOK_2760p",
        "tmEURONOVATE_ENSIGN",
        "tmPANASONIC_TOUGHBOOK",
        "tmSAMSUNG_ATIV_SMART_PC",
        "tmORVANTA_SIGNPAD",
        "tmWACOM_ADONIS",
        "tmDELL_LATITUDE_10",
        "tmSONY_VAIO_DUO_11",
        "tmSONY_VAIO_DUO_13",
        "tmMOTION_COMPUTING_CL900",
        "tmMOTION_COMPUTING_C5_F5",
        "tmWACOM_INTUOS",
        "tmMICROSOFT_SURFACE_PRO",
        "tmLENOVO_THINKPAD_TABLET_2",
        "tmLENOVO_THINKPAD_HELIX",
        "tmARBOR_M1042",
        "tmTOSHIBA_PORTEGE_Z10T",
        "tmSAMSUNG_ATIV_TAB3",
        "tmASUS_TAICHI_21",
        "tmASUS_TAICHI_31",
        "tmFUJITSU_Q704",
        "tmFUJITSU_Q584",
        "tmELCOM_SECURE_SIGN",
        "tmDELL_VENUE_8",
        "tmDELL_VENUE_11",
        "tmFUJITSU_LIFEBOOK_T902",
        "tmFUJITSU_LIFEBOOK_T904",
        "tmHP_ELITE_PAD_1000",
        "tmEURONOVATE_ENSIGN_12M",
        "tmWACOM_CINTIQ_COMPANION_13HD",
        "tmWACOM_CINTIQ_COMPANION_HYBRID_13HD",
        "tmLENOVO_THINKPAD_10",
        "tmHP_ELITEBOOK_REVOLVE_810",
        "tmMICROSOFT_SURFACE_PRO_3",
        "tmWACOM_DTU1031X",
        "tmGETAC_F110",
        "tmHP_PRO_X2_612",
        "tmLENOVO_THINKPAD_HELIX2",
        "tmHP_PRO_TABLET_408",
        "tmBANCOR_TABLET_10",
        "tmWACOM_DTU1141",
        "tmDELL_VENUE_10_PRO_5055",
        "tmMICROSOFT_SURFACE_3",
    };
};
static_assert(std::size(EnumNameTable<TTabletModel>::Names) == tmMICROSOFT_SURFACE_3 + 1);

// What a biometric record carries besides the pen data.
enum TExtraDataType : int {
    edNothing = 0,
    edPhoto = 1,
};

template <> struct EnumNameTable<TExtraDataType> {
    static constexpr std::string_view Names[] = {"edNothing", "edPhoto"};
};

// One model's data. Fields the program does not read are kept, so the record stays complete.
struct TTabletModelInfo {
    std::string_view Name; // the display name, UTF-8
    int Number = 0;        // the ordinal of the model in its family (TTabletDeviceModel or TTabletPCModel)
    int SecondModelCode = 0;
    int Reserved1 = 0;
    double PhysicalWidth = 0; // of the writing area, millimetres
    double PhysicalHeight = 0;
    int SampleRate = 0; // pen samples per second
    int Resolution = 0; // lines per inch
    int ScreenWidth = 0;
    int ScreenHeight = 0;
    int SignatureAreaWidth = 0; // pixels; a tablet PC's area is sized by the settings (signature_area.h)
    int SignatureAreaHeight = 0;
    int Reserved2 = 0;
    int Reserved3 = 0;
    int PressureLevels = 0;
    bool IsTabletPC = false;   // flag T
    bool IsPenDisplay = false; // flag D: a separate screen attached to the computer
    bool FlagX = false;
    bool ReservedFlag1 = false;
    std::uint16_t UsbVendorId = 0; // 0: not looked for on USB
    std::uint16_t UsbProductId = 0;
    std::string_view Tag;
    bool UnlocksPrimaryMonitor = false;  // flag U: the mouse may leave the primary monitor while the pad is used
    bool SizedFromTabletMonitor = false; // flag M: the signature area follows the tablet monitor
    bool FlagP = false;
    bool ReservedFlag2 = false;
};

// A copy of the model's record; a value outside the enumeration gets the unknown model's.
TTabletModelInfo GetTabletModelInfo(TTabletModel model);

// The pads tdWacomSTU300 ... tdWacomSTU530 and the tablet PCs tpcGeneric ... tpcMicrosoftSurface3 map to
// their rows; anything else to tmUNKNOWN.
TTabletModel DeviceModelToTabletModel(TTabletDeviceModel model);
TTabletModel TabletPCModelToTabletModel(TTabletPCModel model);

// The configured model: "AdvancedSignature"/"TabletPCModel" when "FromTabletPC" is on, else
// "AdvancedSignature"/"TabletModel". Read afresh at every call.
TTabletModel GetSessionTabletModel(TQoMemorySession& session);
TTabletModelInfo GetSessionTabletModelInfo(TQoMemorySession& session);

// Looks for the model's USB device among the HID devices (the system's when none are given).
THidSearchResult FindTabletDevice(const TTabletModelInfo& info, IHidDeviceList& devices);
THidSearchResult FindTabletDevice(const TTabletModelInfo& info);

// The name that texts about the tablet show: for the generic tablet PC with a session, the data module's
// "IDS_294" in the session's language; otherwise the record's name.
std::string GetTabletModelName(TQoMemorySession* session, TTabletModel model);

// A model with its own copy of the model's record.
class TSignatureDevice {
public:
    explicit TSignatureDevice(TTabletModel model) : model_(model), info_(GetTabletModelInfo(model)) {}

    TTabletModel Model() const { return model_; }
    const TTabletModelInfo& Info() const { return info_; }

private:
    TTabletModel model_;
    TTabletModelInfo info_;
};

// Every model but the unknown one, in enumeration order.
class TSignatureDevices {
public:
    TSignatureDevices();

    int Count() const { return static_cast<int>(devices_.size()); }
    const TSignatureDevice& Items(int index) const { return *devices_.at(static_cast<std::size_t>(index)); }

private:
    std::vector<std::unique_ptr<TSignatureDevice>> devices_;
};

// The program-wide list: made by the tablet models' start-up step, freed by its shut-down step; nullptr
// outside that time.
const TSignatureDevices* GetSignatureDevices();

// The tablet models' start-up step: makes the list and serves what waits for the models (the canvas fitting
// of the session's parameters, the settings' primary-monitor unlock, the tablet name of messages).
void TabletModelsStartUp();
void TabletModelsShutDown();

} // namespace qo
