#include "services/transport/soap_request_rewrite.h"

#include "common/text_utils.h"

namespace qo {

namespace {

// The blanks of a regular expression's \s: space, tab, line feed, vertical tab, form feed, carriage return.
bool IsPatternSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool MatchesAt(std::string_view text, std::size_t position, std::string_view word) {
    return position <= text.size() && text.size() - position >= word.size() &&
           SameText(text.substr(position, word.size()), word);
}

void RemoveEmptyDefaultNamespaces(std::string& request) {
    constexpr std::string_view kEmptyDeclaration = " xmlns=\"\"";
    std::string kept;
    kept.reserve(request.size());
    std::size_t position = 0;
    while (position < request.size()) {
        if (MatchesAt(request, position, kEmptyDeclaration)) {
            position += kEmptyDeclaration.size();
        } else {
            kept += request[position++];
        }
    }
    request = std::move(kept);
}

// The position after `<METHOD`, its whitespace and `xmlns` when an opening tag with a default-namespace
// declaration `="..." >` starts at position; npos otherwise.
std::size_t OpeningTagNamespaceAt(std::string_view request, std::size_t position, std::string_view methodName) {
    if (request[position] != '<' || !MatchesAt(request, position + 1, methodName)) {
        return std::string_view::npos;
    }
    std::size_t cursor = position + 1 + methodName.size();
    const std::size_t blanksStart = cursor;
    while (cursor < request.size() && IsPatternSpace(request[cursor])) {
        ++cursor;
    }
    if (cursor == blanksStart || !MatchesAt(request, cursor, "xmlns")) {
        return std::string_view::npos;
    }
    const std::size_t afterXmlns = cursor + 5;
    if (!MatchesAt(request, afterXmlns, "=\"")) {
        return std::string_view::npos;
    }
    const std::size_t closingQuote = request.find('"', afterXmlns + 2);
    if (closingQuote == std::string_view::npos || !MatchesAt(request, closingQuote + 1, ">")) {
        return std::string_view::npos;
    }
    return afterXmlns;
}

// Prefixes the first opening tag of the operation; answers the position after it, or npos when there is none.
std::size_t PrefixOpeningTag(std::string_view methodName, std::string& request) {
    for (std::size_t position = 0; position < request.size(); ++position) {
        const std::size_t afterXmlns = OpeningTagNamespaceAt(request, position, methodName);
        if (afterXmlns != std::string_view::npos) {
            request.insert(afterXmlns, ":m");
            request.insert(position + 1, "m:");
            // Past `:m="`, the URI's closing quote is followed by the tag's '>'.
            return request.find('"', afterXmlns + 6) + 2;
        }
    }
    return std::string::npos;
}

// Prefixes the first closing tag of the operation at or after `from`.
void PrefixClosingTag(std::string_view methodName, std::string& request, std::size_t from) {
    for (std::size_t position = request.find("</", from); position != std::string::npos;
         position = request.find("</", position + 1)) {
        if (MatchesAt(request, position + 2, methodName) && MatchesAt(request, position + 2 + methodName.size(), ">")) {
            request.insert(position + 2, "m:");
            return;
        }
    }
}

} // namespace

void RewriteSoapRequest(std::string_view methodName, std::string& request) {
    RemoveEmptyDefaultNamespaces(request);
    // The closing tag is the opening one's partner: only one that follows a rewritten opening tag changes.
    const std::size_t afterOpening = PrefixOpeningTag(methodName, request);
    if (afterOpening != std::string::npos) {
        PrefixClosingTag(methodName, request, afterOpening);
    }
}

} // namespace qo
