#pragma once

#include "devices/card_reader_type.h"
#include "devices/tablet_model_types.h"
#include "services/proxy_authentication.h"

#include <span>
#include <string>
#include <string_view>

namespace qo {

// Enumerations are stored by member name, matched without regard to letter case.

// The member of a stored name: its ordinal, or -1 when no member has that name.
int MemberFromName(std::span<const std::string_view> members, std::string_view name);
// The name of a member; empty for a value that is no member.
std::string MemberToName(std::span<const std::string_view> members, int ordinal);

// The conversions of the enumerations that the settings store. A name of no member gives -1, except for the
// two tablet models, where it gives the default model, as their "unknown" member does.
std::string InkColorToText(TInkColor value);
TInkColor TextToInkColor(std::string_view text);
std::string CardReaderTypeToText(TCardReaderType value);
TCardReaderType TextToCardReaderType(std::string_view text);
std::string TabletPCModelToText(TTabletPCModel value);
TTabletPCModel TextToTabletPCModel(std::string_view text);
std::string TabletDeviceModelToText(TTabletDeviceModel value);
TTabletDeviceModel TextToTabletDeviceModel(std::string_view text);
std::string ProxyAuthenticationToText(TProxyAuthentication value);
TProxyAuthentication TextToProxyAuthentication(std::string_view text);

} // namespace qo
