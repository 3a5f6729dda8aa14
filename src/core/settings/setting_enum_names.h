#pragma once

#include "core/settings/card_reader_type.h"
#include "core/settings/tablet_model_types.h"
#include "core/settings/proxy_authentication.h"

#include <string>
#include <string_view>

namespace qo {

// The conversions of the enumerations that the settings store by member name, matched without regard to
// letter case. A name of no member gives -1, except for the two tablet models, where it gives the default
// model, as their "unknown" member does. A value that is no member has no name (empty text).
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

// A tablet model read from its name: the "unknown" member (ordinal 0) and a name of no member (-1) give
// the default model.
int KnownTabletModelOr(int member, int defaultModel);

} // namespace qo
