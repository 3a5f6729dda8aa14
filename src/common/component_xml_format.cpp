#include "common/component_xml_format.h"

#include "common/hex_text.h"
#include "common/qo_exception.h"
#include "common/text_utils.h"
#include "common/xml_memory_budget.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace qo {

namespace {

constexpr const char* kItemElement = "item";
constexpr const char* kNameAttribute = "Name";
// Collections inside collections; reading recurses once per level, so a deeper document is refused.
constexpr int kDeepestNesting = 64;
// The deepest element a document that reads may hold: below the root, a property and an item for each level of
// collections, then the properties of the innermost items.
constexpr std::size_t kDeepestElement = 2 * kDeepestNesting + 1;
// What the parser may take to read a document: its copy of the text and its tree. A tree takes some ten times its
// text: the largest stored object the program writes (a signature of 65,536 points and as many data blocks) needs
// some 60 MiB. Whatever markup the scan below lets through cannot take more than this.
constexpr std::size_t kMaxTreeBytes = 256u * 1024 * 1024;
// A text made only of blanks stays a text.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;

[[noreturn]] void RaiseNestedTooDeep() {
    throw QOException("The XML form nests collections deeper than " + std::to_string(kDeepestNesting) + " levels");
}

// The document as the parser's code units: bytes, or 16- or 32-bit units in either byte order. The markup that
// the scan below reads is ASCII, which has the same value in every encoding.
class TCodeUnits {
public:
    explicit TCodeUnits(std::string_view document) : bytes_(document) {
        // The parser chooses the encoding from the first four bytes (the XML declaration only chooses between
        // encodings of single bytes): asking it about those four gives the width and order of its units.
        pugi::xml_document probe;
        encoding_ =
            probe.load_buffer(document.data(), std::min<std::size_t>(document.size(), 4), kParseOptions).encoding;
        switch (encoding_) {
        case pugi::encoding_utf16_le:
        case pugi::encoding_utf16_be:
            width_ = 2;
            break;
        case pugi::encoding_utf32_le:
        case pugi::encoding_utf32_be:
            width_ = 4;
            break;
        default:
            width_ = 1;
            break;
        }
        bigEndian_ = encoding_ == pugi::encoding_utf16_be || encoding_ == pugi::encoding_utf32_be;
    }

    std::size_t Size() const { return bytes_.size() / width_; }
    char32_t operator[](std::size_t index) const {
        if (width_ == 1) {
            return static_cast<unsigned char>(bytes_[index]);
        }
        char32_t unit = 0;
        for (std::size_t i = 0; i < width_; ++i) {
            const std::size_t byte = index * width_ + (bigEndian_ ? i : width_ - 1 - i);
            unit = (unit << 8) | static_cast<unsigned char>(bytes_[byte]);
        }
        return unit;
    }
    bool StartsWith(std::size_t index, std::string_view text) const {
        if (index + text.size() > Size()) {
            return false;
        }
        for (std::size_t i = 0; i < text.size(); ++i) {
            if ((*this)[index + i] != static_cast<unsigned char>(text[i])) {
                return false;
            }
        }
        return true;
    }
    // The index of the first text at or after index; npos when there is none.
    std::size_t Find(std::string_view text, std::size_t index) const {
        if (width_ == 1) {
            return bytes_.find(text, index);
        }
        for (; index < Size(); ++index) {
            if (StartsWith(index, text)) {
                return index;
            }
        }
        return std::string_view::npos;
    }
    // The index of the first unit at or after index that is one of the characters; npos when there is none.
    std::size_t FindAnyOf(std::string_view characters, std::size_t index) const {
        if (width_ == 1) {
            return bytes_.find_first_of(characters, index);
        }
        for (; index < Size(); ++index) {
            const char32_t unit = (*this)[index];
            if (unit < 0x80 && characters.find(static_cast<char>(unit)) != std::string_view::npos) {
                return index;
            }
        }
        return std::string_view::npos;
    }
    // Whether the units from begin to end spell the ASCII text in any letter case.
    bool SameTextAt(std::size_t begin, std::size_t end, std::string_view text) const {
        if (end - begin != text.size()) {
            return false;
        }
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char32_t unit = (*this)[begin + i];
            if (unit >= 0x80 ||
                std::tolower(static_cast<unsigned char>(unit)) != std::tolower(static_cast<unsigned char>(text[i]))) {
                return false;
            }
        }
        return true;
    }
    // The index just past the first text at or after index; npos when there is none.
    std::size_t PastNext(std::size_t index, std::string_view text) const {
        const std::size_t found = Find(text, index);
        return found == std::string_view::npos ? found : found + text.size();
    }
    // The units as text for a message: characters outside ASCII are kept only from a UTF-8 document.
    std::string Text(std::size_t begin, std::size_t end) const {
        std::string text;
        for (std::size_t index = begin; index < end; ++index) {
            const char32_t unit = (*this)[index];
            text += unit < 0x80 || encoding_ == pugi::encoding_utf8 ? static_cast<char>(unit) : '?';
        }
        return text;
    }

private:
    std::string_view bytes_;
    pugi::xml_encoding encoding_ = pugi::encoding_utf8;
    std::size_t width_ = 1;
    bool bigEndian_ = false;
};

bool IsXmlBlank(char32_t unit) {
    return unit == ' ' || unit == '\t' || unit == '\r' || unit == '\n';
}

// The index just past the '>' that ends a tag, passing over quoted values; npos when the document ends first.
std::size_t PastTagEnd(const TCodeUnits& units, std::size_t index) {
    while ((index = units.FindAnyOf("\"'>", index)) != std::string_view::npos) {
        if (units[index] == '>') {
            return index + 1;
        }
        index = units.PastNext(index + 1, units[index] == '"' ? "\"" : "'");
    }
    return std::string_view::npos;
}

// The index just past the conditional section that begins at index ("<![", and those nested in it), inside which
// nothing is markup, quotes included; npos when the document ends first.
std::size_t PastConditionalSection(const TCodeUnits& units, std::size_t index) {
    std::size_t nesting = 0;
    index += 3;
    while ((index = units.FindAnyOf("<]", index)) != std::string_view::npos) {
        if (units.StartsWith(index, "<![")) {
            ++nesting;
            index += 3;
        } else if (units.StartsWith(index, "]]>")) {
            index += 3;
            if (nesting == 0) {
                return index;
            }
            --nesting;
        } else {
            ++index;
        }
    }
    return std::string_view::npos;
}

// The index just past the document type that begins at index ("<!DOCTYPE"), read as the parser reads it: quoted
// texts, comments and processing instructions are passed over wherever they stand, a declaration ("<!ENTITY")
// lasts to its own '>', and a conditional section to its "]]>"; npos when the document ends first or the parser
// refuses the document type.
std::size_t PastDocumentType(const TCodeUnits& units, std::size_t index) {
    std::size_t declarations = 0;
    index += 2;
    while ((index = units.FindAnyOf("<>\"'", index)) != std::string_view::npos) {
        const char32_t unit = units[index];
        if (unit == '>') {
            if (declarations == 0) {
                return index + 1;
            }
            --declarations;
            ++index;
        } else if (unit == '"' || unit == '\'') {
            index = units.PastNext(index + 1, unit == '"' ? "\"" : "'");
        } else if (units.StartsWith(index, "<![")) {
            index = PastConditionalSection(units, index);
        } else if (units.StartsWith(index, "<!--")) {
            index = units.PastNext(index + 4, "-->");
        } else if (units.StartsWith(index, "<!-")) {
            return std::string_view::npos;
        } else if (units.StartsWith(index, "<!")) {
            ++declarations;
            index += 2;
        } else if (units.StartsWith(index, "<?")) {
            index = units.PastNext(index + 2, "?>");
        } else {
            return std::string_view::npos; // an element has no place in a document type
        }
    }
    return std::string_view::npos;
}

// Refuses a document with a collection of more items, or elements nested deeper, than reading takes, by its markup
// alone: the parser's tree takes many times the memory of the text, and is built whole before reading begins.
// The markup is read as the parser reads it, to the end: the parser builds a tree for every element at the top,
// also after the first, which is the one read. Markup that the parser refuses ends the scan, and the parser
// reports it. One pass, whatever the length of the names: a collection's name is made only for the refusal.
void RefuseCollectionsPastTheLimits(const TCodeUnits& units) {
    struct OpenElement {
        std::size_t nameBegin;
        std::size_t nameEnd;
        std::size_t items = 0;
    };
    std::vector<OpenElement> open;
    std::size_t index = 0;
    while ((index = units.Find("<", index)) != std::string_view::npos) {
        if (units.StartsWith(index, "<!--")) {
            index = units.PastNext(index + 4, "-->");
        } else if (units.StartsWith(index, "<![CDATA[")) {
            index = units.PastNext(index + 9, "]]>");
        } else if (units.StartsWith(index, "<?")) {
            index = units.PastNext(index + 2, "?>");
        } else if (units.StartsWith(index, "<!DOCTYPE") && open.empty()) {
            index = PastDocumentType(units, index);
        } else if (units.StartsWith(index, "<!")) {
            return;
        } else if (units.StartsWith(index, "</")) {
            if (open.empty()) {
                return;
            }
            open.pop_back();
            index = PastTagEnd(units, index + 2);
        } else {
            const std::size_t nameBegin = index + 1;
            std::size_t nameEnd = nameBegin;
            while (nameEnd < units.Size() && !IsXmlBlank(units[nameEnd]) && units[nameEnd] != '/' &&
                   units[nameEnd] != '>') {
                ++nameEnd;
            }
            index = PastTagEnd(units, nameEnd);
            if (nameEnd == nameBegin || index == std::string_view::npos) {
                return;
            }
            if (open.size() > kDeepestElement) {
                RaiseNestedTooDeep();
            }
            if (!open.empty() && units.SameTextAt(nameBegin, nameEnd, kItemElement)) {
                OpenElement& collection = open.back();
                if (!HasRoomForItem(collection.items)) {
                    RaiseTooManyItems(units.Text(collection.nameBegin, collection.nameEnd));
                }
                ++collection.items;
            }
            if (units[index - 2] != '/') {
                open.push_back({nameBegin, nameEnd});
            }
        }
    }
}

void SetText(pugi::xml_node element, std::string_view text, const std::string& propertyName) {
    if (text.find('\0') != std::string_view::npos) {
        throw QOException("The property \"" + propertyName + "\" holds a NUL character, which XML cannot carry");
    }
    element.text().set(text.data(), text.size());
}

void WriteProperties(pugi::xml_node parent, const std::vector<TImageProperty>& properties) {
    for (const TImageProperty& property : properties) {
        pugi::xml_node element = parent.append_child(property.name.c_str());
        const TImageValue& value = property.value;
        if (const auto* n = std::get_if<std::int64_t>(&value)) {
            SetText(element, std::to_string(*n), property.name);
        } else if (const auto* d = std::get_if<double>(&value)) {
            SetText(element, FloatingToText(*d), property.name);
        } else if (const auto* id = std::get_if<TIdentifier>(&value)) {
            SetText(element, id->name, property.name);
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            SetText(element, *text, property.name);
        } else if (const auto* raw = std::get_if<TRawText>(&value)) {
            SetText(element, raw->text, property.name);
        } else if (const auto* bytes = std::get_if<TBytes>(&value)) {
            SetText(element, BytesToHex(*bytes), property.name);
        } else {
            for (const TImageItem& item : std::get<TImageItems>(value).items) {
                WriteProperties(element.append_child(kItemElement), item);
            }
        }
    }
}

// All character data of an element (text and CDATA pieces), as written.
std::string ElementText(pugi::xml_node element) {
    std::string text;
    for (pugi::xml_node child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text += child.value();
        }
    }
    return text;
}

bool HasElementChildren(pugi::xml_node element) {
    for (pugi::xml_node child : element.children()) {
        if (child.type() == pugi::node_element) {
            return true;
        }
    }
    return false;
}

std::vector<TImageProperty> ReadProperties(pugi::xml_node parent, int nesting) {
    std::vector<TImageProperty> properties;
    for (pugi::xml_node element : parent.children()) {
        if (element.type() != pugi::node_element) {
            continue;
        }
        if (!HasElementChildren(element)) {
            properties.push_back({element.name(), TRawText{ElementText(element)}});
            continue;
        }
        if (nesting == kDeepestNesting) {
            RaiseNestedTooDeep();
        }
        const std::string_view collection = element.name();
        TImageItems items;
        for (pugi::xml_node item : element.children()) {
            if (item.type() != pugi::node_element) {
                continue;
            }
            if (!SameText(item.name(), kItemElement)) {
                throw QOException("The element <" + std::string(collection) + "> holds <" + item.name() +
                                  ">, where only <item> elements of a collection belong");
            }
            CheckRoomForItem(collection, items.items.size());
            items.items.push_back(ReadProperties(item, nesting + 1));
        }
        properties.push_back({element.name(), std::move(items)});
    }
    return properties;
}

} // namespace

std::string WriteComponentXml(const TComponentImage& image) {
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = document.append_child(image.className.c_str());
    if (!image.name.empty()) {
        root.append_attribute(kNameAttribute) = image.name.c_str();
    }
    WriteProperties(root, image.properties);
    std::ostringstream out;
    document.save(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    // XML readers turn a carriage return into a line feed unless it is written as a reference. The
    // writer's own line breaks are line feeds, so every carriage return here belongs to a text.
    std::string xml;
    for (const char c : std::move(out).str()) {
        if (c == '\r') {
            xml += "&#13;";
        } else {
            xml += c;
        }
    }
    return xml;
}

TComponentImage ParseComponentXml(std::string_view document) {
    RefuseCollectionsPastTheLimits(TCodeUnits(document));
    const TXmlMemoryBudget budget(kMaxTreeBytes);
    pugi::xml_document xml;
    const pugi::xml_parse_result result = xml.load_buffer(document.data(), document.size(), kParseOptions);
    if (budget.Exhausted()) {
        throw QOException("The XML form needs more than " + std::to_string(kMaxTreeBytes / (1024 * 1024)) +
                          " MiB of memory to be read; refused");
    }
    if (!result) {
        throw QOException("The XML form cannot be read: " + std::string(result.description()) + " at byte " +
                          std::to_string(result.offset));
    }
    const pugi::xml_node root = xml.document_element(); // the parser refuses a document without one
    TComponentImage image;
    image.className = root.name();
    image.name = root.attribute(kNameAttribute).value();
    image.properties = ReadProperties(root, 0);
    return image;
}

} // namespace qo
