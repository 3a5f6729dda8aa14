#include "common/outside_text.h"

namespace qo {

std::string CutOutsideText(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return std::string(text);
    }
    std::size_t end = limit;
    // Step back over UTF-8 continuation bytes, so that no character is cut in two.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(text.substr(0, end)) + " [... " + std::to_string(text.size() - end) + " bytes more]";
}

} // namespace qo
