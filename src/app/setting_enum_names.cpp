/*
 * Converts the enumerations that the settings store to and from their member names. Each
 * conversion looks a value up in a table of names, where the position in the table is the ordinal.
 * A name that matches no member gives -1, which is cast into the enumeration unchanged. The two
 * tablet-model readers are the exception: they fall back to a default model instead.
 */
#include "app/setting_enum_names.h"

#include "common/text_utils.h"

namespace qo {

// Linear search that returns the first member whose name matches under SameText; -1 when no member
// matches.
int MemberFromName(std::span<const std::string_view> members, std::string_view name) {
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (SameText(members[i], name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::string MemberToName(std::span<const std::string_view> members, int ordinal) {
    // Negative ordinals and ordinals past the end both give an empty name, so casting an unknown
    // value back to text is harmless.
    if (ordinal < 0 || static_cast<std::size_t>(ordinal) >= members.size()) {
        return {};
    }
    return std::string(members[static_cast<std::size_t>(ordinal)]);
}

namespace {

// A tablet model of no member, or the "unknown" member (ordinal 0), reads the default model.
int KnownModelOr(int ordinal, int defaultModel) {
    // For example, -1 (no such name) or 0 gives defaultModel, while 3 stays 3.
    return ordinal > 0 ? ordinal : defaultModel;
}

} // namespace

std::string InkColorToText(TInkColor value) {
    return MemberToName(kInkColorNames, value);
}

TInkColor TextToInkColor(std::string_view text) {
    // A name of no member gives -1, cast into TInkColor as it is.
    return static_cast<TInkColor>(MemberFromName(kInkColorNames, text));
}

std::string CardReaderTypeToText(TCardReaderType value) {
    return MemberToName(kCardReaderTypeNames, value);
}

TCardReaderType TextToCardReaderType(std::string_view text) {
    return static_cast<TCardReaderType>(MemberFromName(kCardReaderTypeNames, text));
}

std::string TabletPCModelToText(TTabletPCModel value) {
    return MemberToName(kTabletPCModelNames, value);
}

TTabletPCModel TextToTabletPCModel(std::string_view text) {
    // An unknown name or "unknown" reads as tpcGeneric.
    return static_cast<TTabletPCModel>(KnownModelOr(MemberFromName(kTabletPCModelNames, text), tpcGeneric));
}

std::string TabletDeviceModelToText(TTabletDeviceModel value) {
    return MemberToName(kTabletDeviceModelNames, value);
}

TTabletDeviceModel TextToTabletDeviceModel(std::string_view text) {
    // An unknown name or "unknown" reads as tdWacomSTU520.
    return static_cast<TTabletDeviceModel>(KnownModelOr(MemberFromName(kTabletDeviceModelNames, text), tdWacomSTU520));
}

std::string ProxyAuthenticationToText(TProxyAuthentication value) {
    return MemberToName(kProxyAuthenticationNames, value);
}

TProxyAuthentication TextToProxyAuthentication(std::string_view text) {
    return static_cast<TProxyAuthentication>(MemberFromName(kProxyAuthenticationNames, text));
}

} // namespace qo
