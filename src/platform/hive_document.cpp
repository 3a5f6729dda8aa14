#include "platform/hive_document.h"

#include "platform/platform_error.h"
#include "platform/text_encoding.h"
#include "platform/text_lines.h"

#include <optional>

namespace qo::platform {

namespace {

constexpr std::string_view kUtf16Bom = "\xFF\xFE";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// Older exports; the value syntax is the same.
constexpr std::string_view kOldHiveHeader = "REGEDIT4";
constexpr std::string_view kRootPrefix = "HKEY_";
constexpr std::string_view kDefaultRoot = "HKEY_CURRENT_USER";

struct ParsedData {
    RegistryValueKind kind = RegistryValueKind::Other;
    std::string text;
    std::uint32_t dword = 0;
};

class HiveParser {
public:
    HiveParser(const std::filesystem::path& file, HiveDocument& document) : file_(file), doc_(document) {}

    void Parse(std::string_view text) {
        const std::vector<std::string> physical = SplitLinesKeepingEnds(text);
        if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
            return; // nothing written yet
        }
        std::string_view first = WithoutLineEnd(physical.front());
        if (first.starts_with(kUtf8Bom)) {
            first.remove_prefix(kUtf8Bom.size());
        }
        first = TrimBlanks(first);
        if (first != kHiveHeader && first != kOldHiveHeader) {
            Fail(1, "it is not a registry export (its first line is not \"" + std::string(kHiveHeader) + "\")");
        }
        Add(physical.front(), HiveLineKind::Header);
        for (std::size_t at = 1; at < physical.size(); ++at) {
            const std::size_t lineNumber = at + 1;
            const std::string_view content = Content(physical[at]);
            if (content.empty()) {
                Add(physical[at], HiveLineKind::Blank);
            } else if (content.front() == ';') {
                Add(physical[at], HiveLineKind::Comment);
            } else if (content.front() == '[') {
                ParseSection(content, lineNumber);
                Add(physical[at], HiveLineKind::Section);
            } else if (content.front() == '"' || content.front() == '@') {
                at = ParseValue(physical, at);
            } else {
                Fail(lineNumber, "the line is neither a key nor a value");
            }
        }
    }

private:
    static std::string_view Content(std::string_view line) { return TrimBlanks(WithoutLineEnd(line)); }

    [[noreturn]] void Fail(std::size_t lineNumber, const std::string& what) const {
        throw PlatformError("registry file " + file_.string() + ", line " + std::to_string(lineNumber) + ": " + what);
    }

    void Add(std::string line, HiveLineKind kind) {
        doc_.lines.push_back(std::move(line));
        doc_.kinds.push_back(kind);
    }

    void ParseSection(std::string_view content, std::size_t lineNumber) {
        if (content.back() != ']') {
            Fail(lineNumber, "a key line must end with ']'");
        }
        const std::string_view inner = content.substr(1, content.size() - 2);
        if (inner.starts_with('-')) {
            Fail(lineNumber, "a hive holds keys, not deletions of keys");
        }
        const std::size_t rootEnd = inner.find('\\');
        const std::string_view root = inner.substr(0, rootEnd);
        if (!StartsWithNoCase(root, kRootPrefix)) {
            Fail(lineNumber, "the key does not start with a registry root such as HKEY_CURRENT_USER");
        }
        if (!rootSeen_) {
            doc_.rootName = root;
            rootSeen_ = true;
        } else if (FoldCase(root) != FoldCase(doc_.rootName)) {
            Fail(lineNumber, "the key belongs to " + std::string(root) + ", the file to " + doc_.rootName);
        }
        currentKey_ = &RegisterKey(rootEnd == std::string_view::npos ? std::string_view() : inner.substr(rootEnd));
        currentKey_->sections.push_back(doc_.lines.size());
    }

    // Registers the key and every parent it implies, keeping the first spelling of each.
    HiveKey& RegisterKey(std::string_view keyPath) {
        HiveKey* parent = &doc_.keys.at("");
        std::string folded;
        for (const std::string_view part : KeyPathParts(keyPath)) {
            if (!folded.empty()) {
                folded += '\\';
            }
            folded += FoldCase(part);
            const auto [found, added] = doc_.keys.try_emplace(folded);
            if (added) {
                found->second.path = parent->path.empty() ? std::string(part) : parent->path + "\\" + std::string(part);
                parent->subKeys.emplace_back(part);
            }
            parent = &found->second;
        }
        return *parent;
    }

    // Parses the value that starts on physical line `at`, with its continuation lines; answers the index
    // of its last physical line.
    std::size_t ParseValue(const std::vector<std::string>& physical, std::size_t at) {
        const std::size_t lineNumber = at + 1;
        if (!currentKey_) {
            Fail(lineNumber, "a value comes before the first key");
        }
        std::string_view content = Content(physical[at]);
        std::string name;
        if (content.front() == '@') {
            content.remove_prefix(1);
        } else {
            std::size_t end = 0;
            const std::optional<std::string> quoted = ParseQuoted(content, end);
            if (!quoted) {
                Fail(lineNumber, "the value name has no closing quote");
            }
            name = *quoted;
            content.remove_prefix(end);
        }
        content = TrimBlanks(content);
        if (!content.starts_with('=')) {
            Fail(lineNumber, "'=' is missing after the value name");
        }
        content = TrimBlanks(content.substr(1));

        // Binary forms may continue on the next lines, each continued line ending in '\'.
        std::string line = physical[at];
        std::string data(content);
        if (StartsWithNoCase(content, "hex")) {
            while (!data.empty() && data.back() == '\\' && at + 1 < physical.size()) {
                data.pop_back();
                ++at;
                line += physical[at];
                data += Content(physical[at]);
            }
        }
        const ParsedData parsed = ParseData(data, lineNumber);
        SetValue(name, parsed);
        Add(std::move(line), HiveLineKind::Value);
        return at;
    }

    void SetValue(const std::string& name, const ParsedData& parsed) {
        const auto [found, added] = currentKey_->valueIndex.try_emplace(FoldCase(name), currentKey_->values.size());
        if (added) {
            currentKey_->values.push_back({name, {}, {}, 0, {}});
        }
        HiveValue& value = currentKey_->values[found->second];
        value.kind = parsed.kind;
        value.text = parsed.text;
        value.dword = parsed.dword;
        value.lines.push_back(doc_.lines.size());
    }

    ParsedData ParseData(std::string_view data, std::size_t lineNumber) const {
        if (data.starts_with('"')) {
            std::size_t end = 0;
            std::optional<std::string> text = ParseQuoted(data, end);
            if (!text || !TrimBlanks(data.substr(end)).empty()) {
                Fail(lineNumber, "the text value is not one quoted text");
            }
            return {RegistryValueKind::String, std::move(*text), 0};
        }
        if (StartsWithNoCase(data, "dword:")) {
            const std::optional<std::uint32_t> number = ParseDword(data.substr(6));
            if (!number) {
                Fail(lineNumber, "a dword value needs 1 to 8 hexadecimal digits");
            }
            return {RegistryValueKind::Dword, {}, *number};
        }
        if (StartsWithNoCase(data, "hex:")) {
            return {};
        }
        if (StartsWithNoCase(data, "hex(")) {
            const std::size_t close = data.find("):");
            if (close == std::string_view::npos) {
                Fail(lineNumber, "a hex(type) value needs \"):\" after its type");
            }
            // Text that a single line cannot hold (line breaks) is written as the REG_SZ bytes, hex(1).
            if (data.substr(4, close - 4) == "1") {
                if (std::optional<std::string> text = DecodeUtf16Hex(data.substr(close + 2))) {
                    return {RegistryValueKind::String, std::move(*text), 0};
                }
            }
            return {};
        }
        if (data == "-") {
            Fail(lineNumber, "a hive holds values, not deletions of values");
        }
        Fail(lineNumber, "the value has a form the registry editor does not write");
    }

    // A quoted text at the start of `text` with the escapes \\ and \" undone; a backslash before any other
    // character stands for itself. `end` receives the position after the closing quote.
    static std::optional<std::string> ParseQuoted(std::string_view text, std::size_t& end) {
        std::string out;
        for (std::size_t at = 1; at < text.size(); ++at) {
            if (text[at] == '"') {
                end = at + 1;
                return out;
            }
            if (text[at] == '\\' && at + 1 < text.size() && (text[at + 1] == '\\' || text[at + 1] == '"')) {
                ++at;
            }
            out += text[at];
        }
        return std::nullopt;
    }

    static std::optional<std::uint32_t> ParseDword(std::string_view digits) {
        if (digits.empty() || digits.size() > 8) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (const char c : digits) {
            const int digit = HexDigit(c);
            if (digit < 0) {
                return std::nullopt;
            }
            value = value << 4 | static_cast<std::uint32_t>(digit);
        }
        return value;
    }

    static int HexDigit(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'a' && c <= 'f') {
            return c - 'a' + 10;
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    // "68,00,69,00,00,00" -> "hi"; nothing when the bytes are no UTF-16LE text.
    static std::optional<std::string> DecodeUtf16Hex(std::string_view list) {
        std::string bytes;
        int high = -1;
        for (const char c : list) {
            if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                if (high >= 0) {
                    return std::nullopt; // a single digit
                }
                continue;
            }
            const int digit = HexDigit(c);
            if (digit < 0) {
                return std::nullopt;
            }
            if (high < 0) {
                high = digit;
            } else {
                bytes += static_cast<char>(high << 4 | digit);
                high = -1;
            }
        }
        if (high >= 0 || bytes.size() % 2 != 0) {
            return std::nullopt;
        }
        if (bytes.size() >= 2 && bytes[bytes.size() - 1] == 0 && bytes[bytes.size() - 2] == 0) {
            bytes.resize(bytes.size() - 2);
        }
        return Utf16LeToUtf8(bytes);
    }

    const std::filesystem::path& file_;
    HiveDocument& doc_;
    HiveKey* currentKey_ = nullptr;
    bool rootSeen_ = false;
};

// A hive named after its root ("HKEY_LOCAL_MACHINE.reg") writes its first key under that root.
std::string DefaultRootOf(const std::filesystem::path& file) {
    const std::string stem = file.stem().string();
    return StartsWithNoCase(stem, kRootPrefix) ? stem : std::string(kDefaultRoot);
}

} // namespace

std::vector<std::string_view> KeyPathParts(std::string_view keyPath) {
    std::vector<std::string_view> parts;
    while (!keyPath.empty()) {
        const std::size_t end = keyPath.find('\\');
        const std::string_view part = keyPath.substr(0, end);
        if (!part.empty()) {
            parts.push_back(part);
        }
        keyPath.remove_prefix(end == std::string_view::npos ? keyPath.size() : end + 1);
    }
    return parts;
}

std::string FoldedKeyPath(std::string_view keyPath) {
    std::string folded;
    for (const std::string_view part : KeyPathParts(keyPath)) {
        if (!folded.empty()) {
            folded += '\\';
        }
        folded += FoldCase(part);
    }
    return folded;
}

const HiveKey* HiveDocument::FindKey(std::string_view keyPath) const {
    const auto found = keys.find(FoldedKeyPath(keyPath));
    return found == keys.end() ? nullptr : &found->second;
}

const HiveValue* HiveDocument::FindValue(std::string_view keyPath, std::string_view name) const {
    const HiveKey* key = FindKey(keyPath);
    if (!key) {
        return nullptr;
    }
    const auto found = key->valueIndex.find(FoldCase(name));
    return found == key->valueIndex.end() ? nullptr : &key->values[found->second];
}

HiveDocument ParseHive(std::string_view bytes, const std::filesystem::path& file) {
    HiveDocument document;
    document.rootName = DefaultRootOf(file);
    document.keys.try_emplace("");
    const std::string text =
        bytes.starts_with(kUtf16Bom) ? Utf16LeToUtf8(bytes.substr(kUtf16Bom.size())) : std::string(bytes);
    document.lineEnd = LineEndOf(text);
    HiveParser(file, document).Parse(text);
    return document;
}

} // namespace qo::platform
