#include "common/component_xml_format.h"

#include "common/hex_text.h"
#include "common/qo_exception.h"
#include "common/text_utils.h"

#include <pugixml.hpp>

#include <sstream>

namespace qo {

namespace {

constexpr const char* kItemElement = "item";
constexpr const char* kNameAttribute = "Name";
// Collections inside collections; reading recurses once per level, so a deeper document is refused.
constexpr int kDeepestNesting = 64;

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
            throw QOException("The XML form nests collections deeper than " + std::to_string(kDeepestNesting) +
                              " levels");
        }
        TImageItems items;
        for (pugi::xml_node item : element.children()) {
            if (item.type() != pugi::node_element) {
                continue;
            }
            if (!SameText(item.name(), kItemElement)) {
                throw QOException("The element <" + std::string(element.name()) + "> holds <" + item.name() +
                                  ">, where only <item> elements of a collection belong");
            }
            CheckRoomForItem(element.name(), items.items.size());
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
    // A text made only of blanks stays a text.
    constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;
    pugi::xml_document xml;
    const pugi::xml_parse_result result = xml.load_buffer(document.data(), document.size(), kParseOptions);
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
