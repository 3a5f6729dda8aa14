#include "services/transport/soap_log_mask.h"

#include "common/text_utils.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <pugixml.hpp>
#include <vector>

namespace qo {

namespace {

std::string_view LocalName(std::string_view qualified) {
    const auto colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

bool IsNameEnd(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>';
}

// The position after the '>' that ends the tag opened at `from`, skipping quoted attribute values;
// npos when the tag never ends.
std::size_t TagEnd(std::string_view text, std::size_t from) {
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        } else if (c == '<') {
            return std::string_view::npos;
        }
    }
    return std::string_view::npos;
}

// The position after the markup that starts with '<' at `open`: a comment runs to the first "-->" after its
// "<!--", a CDATA section to its "]]>", a processing instruction to its "?>" (quotes mean nothing in
// either), any other tag to its '>'. npos when it never ends.
std::size_t MarkupEnd(std::string_view text, std::size_t open) {
    const std::string_view rest = text.substr(open);
    const auto after = [&](std::string_view start, std::string_view end) {
        const std::size_t found = text.find(end, open + start.size());
        return found == std::string_view::npos ? found : found + end.size();
    };
    if (rest.starts_with("<!--")) {
        return after("<!--", "-->");
    }
    if (rest.starts_with("<![CDATA[")) {
        return after("<![CDATA[", "]]>");
    }
    if (rest.starts_with("<?")) {
        return after("<?", "?>");
    }
    return TagEnd(text, open + 1);
}

bool IsElementTag(std::string_view markup) {
    return markup.size() > 1 && markup[1] != '/' && markup[1] != '?' && markup[1] != '!';
}

bool WellFormed(std::string_view message) {
    pugi::xml_document document;
    return platform::IsValidUtf8(message) &&
           document.load_buffer(message.data(), message.size(), pugi::parse_minimal).status == pugi::status_ok &&
           document.document_element();
}

std::string NotMasked(std::string_view message) {
    return "<" + std::to_string(message.size()) + " bytes, not well-formed XML>";
}

bool IsSizeOnly(std::string_view localName, std::span<const std::string_view> sizeOnlyElements) {
    for (const std::string_view name : sizeOnlyElements) {
        if (name == localName) {
            return true;
        }
    }
    return false;
}

// The number of bytes that a base64Binary text decodes to: three for every four Base64 characters, less
// the padding; blanks and line breaks do not count.
std::string Base64SizeText(std::string_view content) {
    std::size_t characters = 0;
    std::size_t padding = 0;
    for (const char c : content) {
        if (c == '=') {
            ++padding;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            ++characters;
        }
    }
    const std::size_t total = characters + padding;
    const std::size_t bytes = total / 4 * 3 - std::min<std::size_t>(padding, 2);
    return "[" + std::to_string(total < 4 ? 0 : bytes) + " bytes]";
}

} // namespace

bool IsSecretSoapElement(std::string_view localName) {
    return SameText(localName, "otp") || SameText(localName, "securityCode") ||
           SameText(localName, "authenticationToken") || SameText(localName, "extAuth") ||
           EndsText("password", localName) || EndsText("pin", localName);
}

std::string MaskSoapSecrets(std::string_view message, bool returnIsSecret,
                            std::span<const std::string_view> sizeOnlyElements) {
    if (!WellFormed(message)) {
        return NotMasked(message);
    }
    std::string out;
    out.reserve(message.size());
    std::size_t pos = 0;
    while (pos < message.size()) {
        const std::size_t open = message.find('<', pos);
        if (open == std::string_view::npos) {
            out.append(message.substr(pos));
            break;
        }
        out.append(message.substr(pos, open - pos));
        const std::size_t end = MarkupEnd(message, open);
        if (end == std::string_view::npos) {
            return NotMasked(message);
        }
        out.append(message.substr(open, end - open));
        pos = end;
        if (!IsElementTag(message.substr(open)) || message[end - 2] == '/') {
            continue;
        }
        std::size_t nameEnd = open + 1;
        while (nameEnd < message.size() && !IsNameEnd(message[nameEnd])) {
            ++nameEnd;
        }
        const std::string_view name = message.substr(open + 1, nameEnd - open - 1);
        const std::string_view local = LocalName(name);
        const bool sizeOnly = IsSizeOnly(local, sizeOnlyElements);
        if (!sizeOnly && !IsSecretSoapElement(local) && !(returnIsSecret && local == "return")) {
            continue;
        }
        // Skip the secret's whole content up to its own end tag; the document is well-formed, so the tags
        // inside it nest.
        int depth = 1;
        std::size_t scan = pos;
        while (depth > 0) {
            const std::size_t tag = message.find('<', scan);
            if (tag == std::string_view::npos) {
                return NotMasked(message);
            }
            const std::size_t tagEnd = MarkupEnd(message, tag);
            if (tagEnd == std::string_view::npos) {
                return NotMasked(message);
            }
            const std::string_view inner = message.substr(tag);
            if (inner.starts_with("</")) {
                --depth;
            } else if (IsElementTag(inner) && message[tagEnd - 2] != '/') {
                ++depth;
            }
            if (depth == 0) {
                if (sizeOnly) {
                    out.append(Base64SizeText(message.substr(pos, tag - pos)));
                } else if (tag > pos) {
                    out.append(kSoapSecretMask);
                }
                out.append(message.substr(tag, tagEnd - tag));
            }
            scan = tagEnd;
        }
        pos = scan;
    }
    return out;
}

} // namespace qo
