/*
 * Reads one signature stroke from a line of text with six ";"-separated fields. The first five
 * fields are 32-bit integers and the sixth is a "#RRGGBB" colour. Empty items are dropped before
 * the fields are counted. A field count other than six, or an integer field that does not parse in
 * full, raises ESignatureStrokeFormat. A colour that does not parse reads as black.
 */
#include "app/signature_stroke.h"

#include <charconv>
#include <string>
#include <vector>

namespace qo {

namespace {

constexpr std::size_t kStrokeFieldCount = 6;

// TEMPORARY until the text helpers land: SplitText without empty items.
std::vector<std::string> SplitFields(std::string_view text) {
    // Strips spaces, tabs, CR and LF from both ends; text that is all whitespace becomes empty.
    auto trim = [](std::string_view s) {
        const auto first = s.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos) {
            return std::string_view();
        }
        return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
    };
    std::vector<std::string> fields;
    std::string_view rest = trim(text);
    while (!rest.empty()) {
        const auto separator = rest.find(';');
        // Only fields followed by a ";" are trimmed here. The last field is whatever follows the
        // final ";", so any space before it stays in it.
        const auto part = separator == std::string_view::npos ? rest : trim(rest.substr(0, separator));
        // Empty items, as in "1;;2" or a trailing ";", are skipped, so they do not count toward
        // the six fields.
        if (!part.empty()) {
            fields.emplace_back(part);
        }
        if (separator == std::string_view::npos) {
            break;
        }
        rest = rest.substr(separator + 1);
    }
    return fields;
}

std::int32_t ParseStrokeInteger(const std::string& field) {
    std::int32_t value = 0;
    const char* first = field.data();
    const char* last = field.data() + field.size();
    // std::from_chars does not accept a leading "+", so a single "+" is skipped first, turning
    // "+12" into 12. "+-5" keeps its "+" and then fails to parse.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-') {
        ++first;
    }
    const auto [end, error] = std::from_chars(first, last, value);
    // The whole field must be consumed. "12a" and values outside the int32 range are rejected
    // here.
    if (error != std::errc() || end != last) {
        // The field comes from the remote client: quote only its start.
        throw ESignatureStrokeFormat("Valore non valido nel tratto di firma: " + field.substr(0, 32));
    }
    return value;
}

// The colour as red, green and blue bytes; "0" and anything that is no "#RRGGBB" text are black.
struct RgbBytes {
    std::int32_t red = 0, green = 0, blue = 0;
};

RgbBytes ParseStrokeColour(const std::string& field) {
    RgbBytes rgb;
    if (field.size() != 7 || field[0] != '#') {
        return rgb;
    }
    std::uint32_t value = 0;
    const char* last = field.data() + field.size();
    // Parses the six hex digits after "#". For example, "#FF8000" gives 0xFF8000.
    const auto [end, error] = std::from_chars(field.data() + 1, last, value, 16);
    if (error != std::errc() || end != last) {
        return rgb;
    }
    // Continuing the example, 0xFF8000 splits into red 255, green 128 and blue 0.
    rgb.red = static_cast<std::int32_t>((value >> 16) & 0xFF);
    rgb.green = static_cast<std::int32_t>((value >> 8) & 0xFF);
    rgb.blue = static_cast<std::int32_t>(value & 0xFF);
    return rgb;
}

} // namespace

void TSignatureStroke::LoadFromText(std::string_view text) {
    const auto fields = SplitFields(text);
    if (fields.size() != kStrokeFieldCount) {
        throw ESignatureStrokeFormat("Tratto di firma con " + std::to_string(fields.size()) + " campi invece di " +
                                     std::to_string(kStrokeFieldCount));
    }
    // Parses into a local object and assigns it only at the end, so a throw leaves *this
    // unchanged.
    TSignatureStroke loaded;
    loaded.Value1 = ParseStrokeInteger(fields[0]);
    loaded.Value2 = ParseStrokeInteger(fields[1]);
    loaded.Value3 = ParseStrokeInteger(fields[2]);
    loaded.Value4 = ParseStrokeInteger(fields[3]);
    loaded.Value5 = ParseStrokeInteger(fields[4]);
    const RgbBytes rgb = ParseStrokeColour(fields[5]);
    loaded.Red = rgb.red;
    loaded.Green = rgb.green;
    loaded.Blue = rgb.blue;
    *this = loaded;
}

} // namespace qo
