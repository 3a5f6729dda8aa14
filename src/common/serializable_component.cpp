/*
 * Saves a TSerializableComponent's published properties as component text, zlib-compressed text or
 * XML, and loads any of the three. Saving captures the properties into an image of class name,
 * name and properties, then writes that image in the chosen form. Loading reads the whole input
 * under the MaxStoredFormSize cap, picks the form by its first bytes, parses it into an image,
 * checks the name and resolves the properties, and only then sets anything. The clipboard format
 * name is a module global that the start-up step fills.
 */
#include "common/serializable_component.h"

#include "common/atomic_file.h"
#include "common/byte_array.h"
#include "common/component_image.h"
#include "common/component_text_format.h"
#include "common/component_xml_format.h"
#include "common/qo_exception.h"
#include "common/text_utils.h"
#include "common/zlib_stream.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

namespace qo {

namespace {

constexpr std::string_view kXmlDeclarationStart = "<?xml";
constexpr std::string_view kXmlFileExtension = ".XML";

// Reads 64 KiB at a time. The last short read sets failbit but leaves gcount above zero, so its
// bytes are still appended. The size is checked after each chunk, so at most one chunk beyond
// maxSize is held before refusal. A read error (badbit) raises; end of file does not.
std::string ReadStoredForm(std::istream& stream, std::size_t maxSize) {
    std::string form;
    char buffer[64 * 1024];
    while (stream.read(buffer, sizeof(buffer)) || stream.gcount() > 0) {
        form.append(buffer, static_cast<std::size_t>(stream.gcount()));
        if (form.size() > maxSize) {
            throw QOException("The stored form is larger than " + std::to_string(maxSize) + " bytes; refused");
        }
    }
    if (stream.bad()) {
        throw QOException("The stored form cannot be read from its stream");
    }
    return form;
}

void CheckComponentName(std::string_view name) {
    if (!name.empty() && !IsValidIdent(name)) {
        throw QOException("\"" + std::string(name) + "\" is not a valid component name");
    }
}

// The name is checked and the properties are resolved before anything is set, so a failure in
// either raises while the component is still unchanged.
void LoadImage(const TComponentImage& image, TSerializableComponent& component) {
    CheckComponentName(image.name);
    const auto properties = ResolveProperties(image.properties, component.Properties());
    component.SetName(image.name);
    ApplyProperties(properties, component);
}

std::string gClipboardFormat; // set once by the start-up step, before any other thread runs

} // namespace

// "_1" leaves the current name as it was, with no check.
void TSerializableComponent::SetName(std::string_view name) {
    if (name == "_1") {
        return;
    }
    CheckComponentName(name);
    name_ = name;
}

std::string TSerializableComponent::ComponentText() const {
    return WriteComponentText({Properties().ClassName(), name_, CaptureProperties(*this)});
}

std::string TSerializableComponent::XmlForm() const {
    return WriteComponentXml({Properties().ClassName(), name_, CaptureProperties(*this)});
}

// Stored forms come from files and the clipboard; none of the program's settings objects comes near this size.
std::size_t TSerializableComponent::MaxStoredFormSize() const {
    return kMaxInflatedSize;
}

// The whole form is built in memory before anything reaches the stream.
bool TSerializableComponent::SaveToStream(std::ostream& stream, bool compress) const {
    const std::string text = ComponentText();
    BytesToStream(compress ? ZlibCompress(text) : text, stream);
    return true;
}

std::string TSerializableComponent::SaveToString(bool compress) const {
    std::ostringstream stream;
    SaveToStream(stream, compress);
    return std::move(stream).str();
}

void TSerializableComponent::SaveToXmlStream(std::ostream& stream) const {
    BytesToStream(XmlForm(), stream);
}

// The choice rests on the name's ending alone, and compress is ignored for XML: "a.xml" gives XML,
// "a.xml.bak" gives component text.
bool TSerializableComponent::SaveToFile(const std::filesystem::path& fileName, bool compress) const {
    const bool xml = EndsText(kXmlFileExtension, fileName.native());
    ReplaceFileAtomically(fileName, xml ? XmlForm() : SaveToString(compress));
    return true;
}

// wasCompressed is cleared first and set only after a compressed form has loaded, so it is false
// whenever loading raises.
void TSerializableComponent::LoadForm(std::string_view form, bool& wasCompressed) {
    wasCompressed = false;
    if (StartsText(kXmlDeclarationStart, form)) {
        LoadImage(ParseComponentXml(form), *this);
    } else if (HasZlibHeader(form)) {
        // No component text begins like a zlib stream ("object" cannot), so the choice is certain and a
        // fault in either form is reported as what it is.
        const std::string text = ZlibInflate(form, MaxStoredFormSize());
        LoadImage(ParseComponentText(text), *this);
        wasCompressed = true;
    } else {
        LoadImage(ParseComponentText(form), *this);
    }
}

// The whole stream is read before parsing starts, so an oversized or unreadable input changes
// nothing.
bool TSerializableComponent::LoadFromStream(std::istream& stream, bool& wasCompressed) {
    LoadForm(ReadStoredForm(stream, MaxStoredFormSize()), wasCompressed);
    return true;
}

// Only XML is accepted here; no other form is tried.
void TSerializableComponent::LoadFromXmlStream(std::istream& stream) {
    LoadImage(ParseComponentXml(ReadStoredForm(stream, MaxStoredFormSize())), *this);
}

// Opened in binary so that compressed bytes reach the zlib check unaltered; errno is read straight
// after the failed open.
bool TSerializableComponent::LoadFromFile(const std::filesystem::path& fileName, bool& wasCompressed) {
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        throw QOException("Cannot open the file \"" + fileName.string() + "\": " + std::strerror(errno));
    }
    return LoadFromStream(file, wasCompressed);
}

bool TSerializableComponent::LoadFromFile(const std::filesystem::path& fileName) {
    bool wasCompressed = false;
    return LoadFromFile(fileName, wasCompressed);
}

// The text is copied into a stream so it takes the same path as a file, size cap included.
bool TSerializableComponent::LoadFromString(std::string_view text, bool& wasCompressed) {
    std::istringstream stream{std::string(text)};
    return LoadFromStream(stream, wasCompressed);
}

bool TSerializableComponent::LoadFromString(std::string_view text) {
    bool wasCompressed = false;
    return LoadFromString(text, wasCompressed);
}

// Takes no lock, so it must run before any other thread reads the name.
void RegisterSerializableClipboardFormat() {
    gClipboardFormat = kClipboardComponentFormatName;
}

std::string_view SerializableClipboardFormat() {
    return gClipboardFormat;
}

} // namespace qo
