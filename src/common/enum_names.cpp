/*
 * Maps enumeration values to their names and back by place in a name table; a lookup by name scans
 * in order, so the first match wins.
 */
#include "common/enum_names.h"

#include "common/text_utils.h"

#include <algorithm>

namespace qo {

std::string_view EnumToName(std::span<const std::string_view> names, int value) {
    if (value < 0 || static_cast<std::size_t>(value) >= names.size()) {
        return {};
    }
    return names[static_cast<std::size_t>(value)];
}

int NameToEnum(std::span<const std::string_view> names, std::string_view name) {
    const auto found =
        std::find_if(names.begin(), names.end(), [name](std::string_view member) { return SameText(member, name); });
    // With {"ltItalian", "ltEnglish"}, the name "LTENGLISH" gives 1.
    return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

} // namespace qo
