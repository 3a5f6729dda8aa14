/*
 * Gives each of three int enumerations, the ink colours, the signature pads and the tablet PCs, an
 * EnumNameTable specialisation whose Names array spells every member exactly. In each table the
 * name at position n belongs to the member of value n, which holds because the members run from 0
 * without gaps in the same order; a member added to an enumeration needs its name at the same
 * place in its table.
 */
#pragma once

#include "common/enum_names.h"

#include <iterator>
#include <string_view>

namespace qo {

// The enumerations of the signature-capture devices whose member names are stored in the settings.

// The ink colour of a signature. A stored name that matches no member reads as -1, which is no member.
enum TInkColor : int {
    icBlue = 0,
    icGreen = 1,
    icRed = 2,
};

// Names[icRed] is "icRed": positions 0 to 2 match the explicit values above.
template <> struct EnumNameTable<TInkColor> {
    static constexpr std::string_view Names[] = {"icBlue", "icGreen", "icRed"};
};

// The signature pads.
enum TTabletDeviceModel : int {
    // Only the first member has an explicit value; the rest count up, so the pads take values 0 to
    // 5.
    tdUnknown = 0,
    tdWacomSTU300,
    tdWacomSTU500,
    tdWacomSTU520,
    tdWacomSTU430,
    tdWacomSTU530,
};

// The count is kept by hand: six names for values 0 to 5, in declaration order.
template <> struct EnumNameTable<TTabletDeviceModel> {
    static constexpr std::string_view Names[] = {
        "tdUnknown", "tdWacomSTU300", "tdWacomSTU500", "tdWacomSTU520", "tdWacomSTU430", "tdWacomSTU530",
    };
};

// The tablet PCs and pen displays.
enum TTabletPCModel : int {
    // Counting from 0 without gaps, the last member below has value 48.
    tpcUnknown = 0,
    tpcGeneric,
    tpcAsusB121,
    tpcAsusEP121,
    tpcFujitsuQ550,
    tpcSamsungSlate7,
    tpcHPEliteBook2760p,
    tpcEuronovateENSign,
    tpcPanasonicToughBook,
    tpcSamsungAtivSmartPC,
    tpcOrvantaSignPad,
    tpcWacomAdonis,
    tpcDellLatitude10,
    tpcSonyVaioDuo11,
    tpcSonyVaioDuo13,
    tpcMotionComputingCL900,
    tpcMotionComputingC5_F5,
    tpcWacomIntuos,
    tpcMicrosoftSurfacePro,
    tpcLenovoThinkPadTablet2,
    tpcLenovoThinkPadHelix,
    tpcArborM1042,
    tpcToshibaPortegeZ10t,
    tpcSamsungAtivTab3,
    tpcAsusTaichi21,
    tpcAsusTaichi31,
    tpcFujitsuQ704,
    tpcFujitsuQ584,
    tpcElcomSecureSign,
    tpcDellVenue8,
    tpcDellVenue11,
    tpcFujitsuLifebookT902,
    tpcFujitsuLifebookT904,
    tpcHPElitePad1000,
    tpcEuronovateENSign12M,
    tpcWacomCintiqCompanion13HD,
    tpcWacomCintiqCompanionHybrid13HD,
    tpcLenovoThinkPad10,
    tpcHPEliteBookRevolve810,
    tpcMicrosoftSurfacePro3,
    tpcWacomDTU1031X,
    tpcGetacF110,
    tpcHPProX2612,
    tpcLenovoThinkPadHelix2,
    tpcHPProTablet408,
    tpcBancorTablet10,
    tpcWacomDTU1141,
    tpcDellVenue10Pro5055,
    tpcMicrosoftSurface3,
};

// 49 names, one per value 0 to 48, in declaration order.
template <> struct EnumNameTable<TTabletPCModel> {
    static constexpr std::string_view Names[] = {
        "tpcUnknown",
        "tpcGeneric",
        "tpcAsusB121",
        "tpcAsusEP121",
        "tpcFujitsuQ550",
        "tpcSamsungSlate7",
        "tpcHPEliteBook2760p",
        "tpcEuronovateENSign",
        "tpcPanasonicToughBook",
        "tpcSamsungAtivSmartPC",
        "tpcOrvantaSignPad",
        "tpcWacomAdonis",
        "tpcDellLatitude10",
        "tpcSonyVaioDuo11",
        "tpcSonyVaioDuo13",
        "tpcMotionComputingCL900",
        "tpcMotionComputingC5_F5",
        "tpcWacomIntuos",
        "tpcMicrosoftSurfacePro",
        "tpcLenovoThinkPadTablet2",
        "tpcLenovoThinkPadHelix",
        "tpcArborM1042",
        "tpcToshibaPortegeZ10t",
        "tpcSamsungAtivTab3",
        "tpcAsusTaichi21",
        "tpcAsusTaichi31",
        "tpcFujitsuQ704",
        "tpcFujitsuQ584",
        "tpcElcomSecureSign",
        "tpcDellVenue8",
        "tpcDellVenue11",
        "tpcFujitsuLifebookT902",
        "tpcFujitsuLifebookT904",
        "tpcHPElitePad1000",
        "tpcEuronovateENSign12M",
        "tpcWacomCintiqCompanion13HD",
        "tpcWacomCintiqCompanionHybrid13HD",
        "tpcLenovoThinkPad10",
        "tpcHPEliteBookRevolve810",
        "tpcMicrosoftSurfacePro3",
        "tpcWacomDTU1031X",
        "tpcGetacF110",
        "tpcHPProX2612",
        "tpcLenovoThinkPadHelix2",
        "tpcHPProTablet408",
        "tpcBancorTablet10",
        "tpcWacomDTU1141",
        "tpcDellVenue10Pro5055",
        "tpcMicrosoftSurface3",
    };
};
// The last member plus one is the member count because the values have no gaps; a member added
// without its name, or a name without its member, stops the build here. Two names swapped at equal
// count still pass.
static_assert(std::size(EnumNameTable<TTabletPCModel>::Names) == tpcMicrosoftSurface3 + 1);

} // namespace qo
