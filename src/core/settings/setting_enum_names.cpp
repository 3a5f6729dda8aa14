/*
 * Converts the enumerations that the settings store by name, in both directions, through the
 * shared EnumToName and NameToEnum. The readers of the two tablet models pass their result through
 * KnownTabletModelOr, so an unknown name and the "unknown" member both become that model's
 * default. The other readers pass -1 through unchanged.
 */
#include "core/settings/setting_enum_names.h"

namespace qo {

int KnownTabletModelOr(int member, int defaultModel) {
    // For example, -1 (no member) or 0 (the "unknown" member) gives defaultModel, while 3 stays 3.
    return member > 0 ? member : defaultModel;
}

std::string InkColorToText(TInkColor value) {
    return std::string(EnumToName(value));
}

TInkColor TextToInkColor(std::string_view text) {
    // The cast keeps -1 for an unknown name, which is a value outside the members.
    return static_cast<TInkColor>(NameToEnum<TInkColor>(text));
}

std::string CardReaderTypeToText(TCardReaderType value) {
    return std::string(EnumToName(value));
}

TCardReaderType TextToCardReaderType(std::string_view text) {
    return static_cast<TCardReaderType>(NameToEnum<TCardReaderType>(text));
}

std::string TabletPCModelToText(TTabletPCModel value) {
    return std::string(EnumToName(value));
}

TTabletPCModel TextToTabletPCModel(std::string_view text) {
    // An unknown name, or the "unknown" member, reads as tpcGeneric.
    return static_cast<TTabletPCModel>(KnownTabletModelOr(NameToEnum<TTabletPCModel>(text), tpcGeneric));
}

std::string TabletDeviceModelToText(TTabletDeviceModel value) {
    return std::string(EnumToName(value));
}

TTabletDeviceModel TextToTabletDeviceModel(std::string_view text) {
    // An unknown name, or the "unknown" member, reads as tdWacomSTU520.
    return static_cast<TTabletDeviceModel>(KnownTabletModelOr(NameToEnum<TTabletDeviceModel>(text), tdWacomSTU520));
}

std::string ProxyAuthenticationToText(TProxyAuthentication value) {
    return std::string(EnumToName(value));
}

TProxyAuthentication TextToProxyAuthentication(std::string_view text) {
    return static_cast<TProxyAuthentication>(NameToEnum<TProxyAuthentication>(text));
}

} // namespace qo
