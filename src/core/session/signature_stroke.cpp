/*
 * Parses one pen sample text from the terminal-server client into a TSignatureStroke. The text is
 * split on ';', five integer fields are checked and converted, and the sixth is read as a colour
 * and split into bytes. The values are built in a local copy that replaces the stroke only at the
 * end, so an exception leaves the stroke unchanged.
 */
#include "core/session/signature_stroke.h"

#include "common/html_color.h"
#include "common/text_utils.h"

#include <charconv>
#include <string>
#include <vector>

namespace qo {

namespace {

constexpr std::size_t kStrokeFieldCount = 6;

std::int32_t ParseStrokeInteger(const std::vector<std::string>& fields, std::size_t index) {
    const std::string& field = fields[index];
    std::int32_t value = 0;
    const char* first = field.data();
    const char* last = field.data() + field.size();
    // std::from_chars rejects a leading '+', so a single '+' is skipped; "+-5" keeps its '+' and
    // fails, and "+" alone is not skipped and fails too.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-') {
        ++first;
    }
    const auto [end, error] = std::from_chars(first, last, value);
    // A field that is not a whole number fails here, such as "12a" (end stops short) or a value
    // outside 32-bit range (an error code); the message names only the field's position.
    if (error != std::errc() || end != last) {
        // Pen data never reaches a message or the log: the field is named by its place.
        throw ESignatureStrokeFormat("Valore non valido nel campo " + std::to_string(index + 1) +
                                     " del tratto di firma");
    }
    return value;
}

} // namespace

void TSignatureStroke::LoadFromText(std::string_view text) {
    // Empty fields are dropped, so "1;;2" gives two fields and the field count and positions refer
    // to non-empty fields only.
    const auto fields = SplitText(text, ';', false);
    if (fields.size() < kStrokeFieldCount) {
        throw ESignatureStrokeFormat("Tratto di firma con " + std::to_string(fields.size()) +
                                     " campi invece di almeno " + std::to_string(kStrokeFieldCount));
    }
    TSignatureStroke loaded;
    loaded.Value1 = ParseStrokeInteger(fields, 0);
    loaded.Value2 = ParseStrokeInteger(fields, 1);
    loaded.Value3 = ParseStrokeInteger(fields, 2);
    loaded.Value4 = ParseStrokeInteger(fields, 3);
    loaded.Value5 = ParseStrokeInteger(fields, 4);
    // "0" is black, like every text that is no "#RRGGBB" colour.
    constexpr ColorValue kBlack = 0;
    const ColorValue colour = HtmlColorToColor(fields[5], kBlack);
    // Red sits in the colour's low byte, green in the next and blue in the third; for example,
    // 0x00FF8040 gives Red 0x40, Green 0x80 and Blue 0xFF.
    loaded.Red = static_cast<std::int32_t>(colour & 0xFF);
    loaded.Green = static_cast<std::int32_t>((colour >> 8) & 0xFF);
    loaded.Blue = static_cast<std::int32_t>((colour >> 16) & 0xFF);
    *this = loaded;
}

} // namespace qo
