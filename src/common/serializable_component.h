#pragma once

#include "common/property_table.h"

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

namespace qo {

// The base of the settings-like objects (the settings object, the smart-card object, the tablet objects):
// it stores the published properties of its class's table (see property_table.h) in one of three forms
// and loads any of them:
//   - XML (component_xml_format.h), chosen by a file name ending in ".XML";
//   - the component text (component_text_format.h);
//   - the component text compressed as one zlib stream at level 9.
// Loading reads and checks the whole input before it changes anything: an input that cannot be read
// raises QOException saying why, and the object keeps every property it had.
class TSerializableComponent : public TPersistent {
public:
    TSerializableComponent() = default;
    ~TSerializableComponent() override = default;
    TSerializableComponent(const TSerializableComponent&) = delete;
    TSerializableComponent& operator=(const TSerializableComponent&) = delete;

    const std::string& Name() const { return name_; }
    // Sets the name, except that "_1" is ignored (the platform's reader makes that name up for a component
    // stored without one). Any other name must be empty or an identifier, else QOException.
    virtual void SetName(std::string_view name);

    // The component text, or its compressed form, written at the stream's position; answers true.
    virtual bool SaveToStream(std::ostream& stream, bool compress) const;
    // Reads the stream from its position to its end, in whichever of the three forms it holds; answers
    // true. wasCompressed tells whether it held the compressed form.
    virtual bool LoadFromStream(std::istream& stream, bool& wasCompressed);

    void SaveToXmlStream(std::ostream& stream) const;
    void LoadFromXmlStream(std::istream& stream);

    // The XML form when the file name ends in ".XML" (any case), else as SaveToStream. The form is built
    // first; the file is then replaced in one step, so a failure leaves it as it was.
    bool SaveToFile(const std::filesystem::path& fileName, bool compress) const;
    // The component text, or its compressed form (binary).
    std::string SaveToString(bool compress) const;
    bool LoadFromFile(const std::filesystem::path& fileName, bool& wasCompressed);
    bool LoadFromFile(const std::filesystem::path& fileName);
    bool LoadFromString(std::string_view text, bool& wasCompressed);
    bool LoadFromString(std::string_view text);

protected:
    // The largest stored form, and the largest text a compressed one may inflate to, that loading reads; beyond
    // it loading raises QOException and changes nothing. A class whose real objects stay far smaller narrows it.
    virtual std::size_t MaxStoredFormSize() const;

private:
    std::string ComponentText() const;
    std::string XmlForm() const;
    void LoadForm(std::string_view form, bool& wasCompressed);

    std::string name_;
};

// The clipboard format of stored components. The module's start-up step registers it; the name is empty
// before that. Nothing of this program puts data on the clipboard in it.
inline constexpr std::string_view kClipboardComponentFormatName = "TClipboardComponent";
void RegisterSerializableClipboardFormat();
std::string_view SerializableClipboardFormat();

} // namespace qo
