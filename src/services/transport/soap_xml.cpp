/*
 * Holds the non-template halves of the SOAP writer and reader declared in the header. It checks
 * and escapes outgoing text, and turns an answer element's text into a Boolean, integer, base64
 * bytes, enumeration index or date-time. Each strict reader gathers the element's own text, trims
 * it, and raises SoapAnswerError naming the element when the text does not fit. The Known readers
 * log a line and return nothing instead. SoapChildren filters a parent's element children by local
 * name and drops nil ones, so the template readers never see a nil element.
 */
#include "services/transport/soap_xml.h"

#include "common/base64_codec.h"
#include "common/program_log.h"
#include "common/qo_exception.h"
#include "platform/text_encoding.h"
#include "services/transport/soap_fault.h"

#include <cstdio>

namespace qo {

namespace {

// Always throws, so the readers that call it as their last statement need no return after it. The
// message uses the local name, so a prefixed element is named without its prefix.
[[noreturn]] void BadValue(const pugi::xml_node& node, std::string_view kind) {
    throw SoapAnswerError("The answer's element \"" + std::string(SoapLocalName(node)) + "\" holds no valid " +
                          std::string(kind));
}

// XML 1.0's Char production.
bool IsXmlChar(char32_t c) {
    // The gap between 0xD7FF and 0xE000 leaves out the surrogates, and the upper bound 0xFFFD
    // leaves out U+FFFE and U+FFFF; U+0001 fails while U+00E9 passes.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

std::string_view Trimmed(std::string_view text) {
    // Only space, tab, CR and LF count as blanks. For "  ab \n", first is 2 and the last non-blank
    // is 3, so the length is 3 - 2 + 1 = 2, giving "ab"; an empty or all-blank text gives an empty
    // view.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

void AppendSoapText(std::string& out, std::string_view text, std::string_view elementName) {
    // NextUtf8 moves at past one whole character, so start..at spans that character's bytes and
    // the default case copies them unchanged; a two-byte "é" is appended as the same two bytes.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        // Characters before a bad one have already been appended to out when the exception is
        // thrown.
        const std::optional<char32_t> c = platform::NextUtf8(text, at);
        if (!c) {
            throw SoapRequestError("The value of the element \"" + std::string(elementName) +
                                   "\" holds bytes that are no UTF-8 text and cannot be sent");
        }
        if (!IsXmlChar(*c)) {
            char code[16];
            // At least four hex digits are printed: U+0001 shows as "U+0001", and a character past
            // U+FFFF shows with all its digits.
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*c));
            throw SoapRequestError("The value of the element \"" + std::string(elementName) +
                                   "\" holds the character " + code + ", which XML cannot carry");
        }
        switch (*c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\r':
            out += "&#xD;";
            break;
        default:
            out.append(text.substr(start, at - start));
        }
    }
}

std::string SoapIntegerText(long long value) {
    return std::to_string(value);
}

std::string SoapBase64(std::string_view bytes) {
    return Base64EncodeText(bytes, false);
}

// Only the first colon splits the name: "soap:Body" gives "Body", and an unprefixed name comes
// back whole.
std::string_view SoapLocalName(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool SoapIsNil(const pugi::xml_node& node) {
    for (const pugi::xml_attribute attribute : node.attributes()) {
        const std::string_view name = attribute.name();
        const auto colon = name.find(':');
        // The first attribute whose local name is nil decides, whatever its prefix. After
        // trimming, only "true" or "1" makes the element nil; "True" does not.
        if (colon != std::string_view::npos && name.substr(colon + 1) == "nil") {
            const std::string_view value = Trimmed(attribute.value());
            return value == "true" || value == "1";
        }
    }
    return false;
}

std::string SoapElementText(const pugi::xml_node& node) {
    std::string text;
    for (const pugi::xml_node child : node.children()) {
        // Text and CDATA children are joined in order, while nested elements contribute nothing,
        // so <a>x<b>y</b>z</a> yields "xz".
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

bool SoapReadBool(const pugi::xml_node& node) {
    const std::string text = SoapElementText(node);
    const std::string_view value = Trimmed(text);
    // Only the four xs:boolean forms are accepted, compared case-sensitively after trimming;
    // "TRUE" or "yes" raises.
    if (value == "true" || value == "1") {
        return true;
    }
    if (value == "false" || value == "0") {
        return false;
    }
    BadValue(node, "Boolean");
}

long long SoapReadInteger(const pugi::xml_node& node, long long minimum, long long maximum) {
    const std::string text = SoapElementText(node);
    std::string_view value = Trimmed(text);
    // A single leading plus is stripped because from_chars accepts only a minus sign, so "+42"
    // reads as 42.
    if (value.starts_with('+')) {
        value.remove_prefix(1);
    }
    long long number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // These all raise: empty text, text that cannot be parsed or overflows long long, trailing
    // characters as in "12x" or "1.0", and a value outside the caller's range (300 for an unsigned
    // char, whose range is 0 to 255).
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || number < minimum ||
        number > maximum) {
        BadValue(node, "integer");
    }
    return number;
}

std::string SoapReadBinary(const pugi::xml_node& node) {
    // An empty optional from the decoder becomes an answer error naming the element.
    auto bytes = Base64DecodeText(SoapElementText(node));
    if (!bytes) {
        BadValue(node, "base64Binary");
    }
    return std::move(*bytes);
}

namespace {

std::optional<int> FindMember(const pugi::xml_node& node, std::span<const std::string_view> names) {
    const std::string text = SoapElementText(node);
    const std::string_view value = Trimmed(text);
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The comparison is exact and case-sensitive against the trimmed text, and the first match
        // wins; with names {"A","B"}, the text " B " gives 1.
        if (names[i] == value) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

} // namespace

int SoapReadEnum(const pugi::xml_node& node, std::span<const std::string_view> names) {
    const std::optional<int> index = FindMember(node, names);
    if (!index) {
        BadValue(node, "member name");
    }
    return *index;
}

namespace {

void LogUnreadable(const pugi::xml_node& node, std::string_view kind) {
    // The logged value is trimmed and cut to its first 64 bytes, so a long text does not flood the
    // log.
    std::string text(Trimmed(SoapElementText(node)).substr(0, 64));
    WriteLogLine("SOAP: the answer's element \"" + std::string(SoapLocalName(node)) + "\" holds no known " +
                 std::string(kind) + " (\"" + text + "\"); read as absent");
}

} // namespace

TSoapDateTime SoapReadDateTime(const pugi::xml_node& node) {
    std::optional<TSoapDateTime> value = ParseSoapDateTime(SoapElementText(node));
    if (!value) {
        BadValue(node, "dateTime");
    }
    return *value;
}

std::optional<int> SoapReadKnownEnum(const pugi::xml_node& node, std::span<const std::string_view> names) {
    // Same lookup as SoapReadEnum, but an unknown name returns nullopt after a log line instead of
    // throwing; the template reader uses this for optional enumeration members.
    const std::optional<int> index = FindMember(node, names);
    if (!index) {
        LogUnreadable(node, "member name");
    }
    return index;
}

std::optional<TSoapDateTime> SoapReadKnownDateTime(const pugi::xml_node& node) {
    // Mirrors SoapReadDateTime, but a text that does not parse is logged and comes back absent.
    std::optional<TSoapDateTime> value = ParseSoapDateTime(SoapElementText(node));
    if (!value) {
        LogUnreadable(node, "dateTime");
    }
    return value;
}

void LogLenientMember(const pugi::xml_node& parent, std::string_view name, const QOException& failure) {
    // Called from the lenient reader's catch. It names the member, its parent's local name and the
    // failure's message.
    WriteLogLine("SOAP: the member \"" + std::string(name) + "\" of \"" + std::string(SoapLocalName(parent)) +
                 "\" is not read (" + failure.what() + ")");
}

std::vector<pugi::xml_node> SoapChildren(const pugi::xml_node& node, std::string_view localName) {
    std::vector<pugi::xml_node> children;
    for (const pugi::xml_node child : node.children()) {
        // The prefix is ignored, so "a:item" and "b:item" both match "item". Text, comments and
        // nil elements are skipped.
        if (child.type() == pugi::node_element && SoapLocalName(child) == localName && !SoapIsNil(child)) {
            children.push_back(child);
        }
    }
    return children;
}

} // namespace qo
