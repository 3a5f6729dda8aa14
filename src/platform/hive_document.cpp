/*
 * Parses a registry export into a HiveDocument that keeps the decoded text and stores offsets and
 * indexes into it rather than copies. It holds one record per line (start, kind, owning key), a
 * tree of keys linked by first and last child and next sibling, and per-key lists of values, with
 * hash tables for look-up by owner and case-folded name. HiveParser walks the lines once and joins
 * continued hex lines. It throws PlatformError for structural errors and records skippable lines
 * in problems. Look-ups split the stored lines again on demand, so names and texts are unescaped
 * only when asked for.
 */
#include "platform/hive_document.h"

#include "platform/platform_error.h"
#include "platform/text_encoding.h"
#include "platform/text_lines.h"

#include <algorithm>
#include <utility>

namespace qo::platform {

namespace {

// Older exports; the value syntax is the same.
constexpr std::string_view kOldHiveHeader = "REGEDIT4";
constexpr std::string_view kRootPrefix = "HKEY_";
constexpr std::string_view kDefaultRoot = "HKEY_CURRENT_USER";

// Folds ASCII letters only; the bytes of UTF-8 sequences pass unchanged, so non-ASCII names
// compare case-sensitively.
char FoldChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether a value name as it stands between quotes reads as the name, without regard to case: UnescapedName
// compared without making the name.
bool QuotedNameEqualsNoCase(std::string_view quoted, std::string_view name) {
    // Advances through `quoted` once per character of `name`, skipping the backslash of a
    // backslash or quote pair. Example: quoted Say \"hi\" matches name say "HI". The final test
    // rejects a quoted name with characters left over.
    std::size_t at = 0;
    for (const char c : name) {
        if (at < quoted.size() && quoted[at] == '\\' && at + 1 < quoted.size() &&
            (quoted[at + 1] == '\\' || quoted[at + 1] == '"')) {
            ++at;
        }
        if (at >= quoted.size() || FoldChar(quoted[at]) != FoldChar(c)) {
            return false;
        }
        ++at;
    }
    return at == quoted.size();
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldChar(a[i]) != FoldChar(b[i])) {
            return false;
        }
    }
    return true;
}

// FNV-1a over the owner's index and the folded name.
std::uint32_t HashOf(std::uint32_t owner, std::string_view name) {
    // The owner's four bytes go in low byte first, then the folded name, so spellings that differ
    // only in case hash alike under one owner, as the EqualNoCase checks in the tables need.
    std::uint32_t hash = 2166136261u;
    const auto add = [&](unsigned char byte) {
        hash = (hash ^ byte) * 16777619u;
    };
    for (int shift = 0; shift < 32; shift += 8) {
        add(static_cast<unsigned char>(owner >> shift));
    }
    for (const char c : name) {
        add(static_cast<unsigned char>(FoldChar(c)));
    }
    // The tables take the low bits: mix the high ones in, or names that differ in one digit cluster.
    hash ^= hash >> 16;
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    return hash;
}

// The end of a quoted text that starts at `text[0]`: the position after its closing quote, or npos.
std::size_t QuotedEnd(std::string_view text) {
    // The search starts at 1 to pass the opening quote, and an escaped pair is stepped over whole.
    // Example: "a\"b" gives 6, one past its closing quote.
    for (std::size_t at = 1; at < text.size(); ++at) {
        if (text[at] == '\\' && at + 1 < text.size() && (text[at + 1] == '\\' || text[at + 1] == '"')) {
            ++at;
        } else if (text[at] == '"') {
            return at + 1;
        }
    }
    return std::string_view::npos;
}

int HexDigit(char c) {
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

// At most 8 hex digits fill 32 bits, so the shifts cannot overflow. Example: "2a" gives 42.
std::optional<std::uint32_t> ParseDword(std::string_view digits) {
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

// "68,00,69,00,00,00" -> "hi", continuation backslashes and line breaks read past; nothing when the bytes
// are no UTF-16LE text.
std::optional<std::string> DecodeUtf16Hex(std::string_view list) {
    // Pairs digits into bytes: a separator between the two digits of a byte, a lone last digit or
    // an odd byte count all refuse the list. Only one trailing pair of zero bytes, the terminator,
    // is dropped.
    std::string bytes;
    int high = -1;
    for (const char c : list) {
        if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\\') {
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

// The text of a hex(1) value's data; nothing for another form or bytes that are no text.
std::optional<std::string> Hex1Text(std::string_view data) {
    if (!StartsWithNoCase(data, "hex(1):")) {
        return std::nullopt;
    }
    return DecodeUtf16Hex(data.substr(7));
}

// Filled by ReadData: kind stays Other for binary forms, and dword is set only for dword data.
struct DataForm {
    RegistryValueKind kind = RegistryValueKind::Other;
    std::uint32_t dword = 0;
};

// Skip records a problem and keeps going, while Deletion makes ParseValue reject the whole file.
enum class DataVerdict { Value, Skip, Deletion };

// What the data right of '=' holds, as the import reads it.
DataVerdict ReadData(std::string_view data, DataForm& form, std::string& why) {
    // A quoted text needs no check here: SplitValueLine has already refused one that is not a
    // single closed quoted text.
    if (data.starts_with('"')) {
        form.kind = RegistryValueKind::String;
        return DataVerdict::Value;
    }
    // Blanks around the digits are trimmed. Example: "dword: 0000002a" gives 42, while "dword:" or
    // nine digits skip the line.
    if (StartsWithNoCase(data, "dword:")) {
        const std::optional<std::uint32_t> number = ParseDword(TrimBlanks(data.substr(6)));
        if (!number) {
            why = "a dword value needs 1 to 8 hexadecimal digits";
            return DataVerdict::Skip;
        }
        form = {RegistryValueKind::Dword, *number};
        return DataVerdict::Value;
    }
    // Plain hex data stays Other; its bytes stay in the text and are not decoded.
    if (StartsWithNoCase(data, "hex:")) {
        return DataVerdict::Value;
    }
    if (StartsWithNoCase(data, "hex(")) {
        if (data.find("):") == std::string_view::npos) {
            why = "a hex(type) value needs \"):\" after its type";
            return DataVerdict::Skip;
        }
        // Text that a single line cannot hold (line breaks) is written as the REG_SZ bytes, hex(1).
        if (Hex1Text(data)) {
            form.kind = RegistryValueKind::String;
        }
        return DataVerdict::Value;
    }
    // "-" is an export's deletion of the value.
    if (data == "-") {
        return DataVerdict::Deletion;
    }
    why = "the value has a form the registry editor does not write";
    return DataVerdict::Skip;
}

// Links `index` at the end of a list kept as its first and last index, each element knowing the next.
template <class NextOf>
void AppendLinked(std::uint32_t& first, std::uint32_t& last, std::uint32_t index, NextOf nextOf) {
    // Appending at the tail keeps children and values in file order; kNoIndex in `last` marks an
    // empty list. nextOf returns a reference so the old tail's link is written in place.
    if (last == kNoIndex) {
        first = index;
    } else {
        nextOf(last) = index;
    }
    last = index;
}

// Lives for one Parse call. currentKey_ is the key of the latest section line (kNoIndex before the
// first), and every line added records it as its owner.
class HiveParser {
public:
    HiveParser(const std::filesystem::path& file, HiveDocument& document) : file_(file), doc_(document) {}

    // lineStarts gets one start per recorded line and then text.size(), so Line(i) can end at
    // lineStarts[i + 1]. Blank text records no lines, only that final offset.
    void Parse() {
        const std::string_view text = doc_.form.text;
        if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
            doc_.lineStarts.push_back(static_cast<std::uint32_t>(text.size()));
            return; // nothing written yet
        }
        // Offsets are kept as uint32_t with kNoIndex reserved, which bounds the text below
        // kNoIndex bytes.
        if (text.size() >= kNoIndex) {
            throw PlatformError("registry file " + file_.string() + ": it is larger than a hive can be");
        }
        // Counting newlines reserves enough space once; joined continuation lines only make the
        // real count smaller.
        const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        doc_.lineStarts.reserve(lines + 1);
        doc_.kinds.reserve(lines);
        doc_.owners.reserve(lines);

        std::size_t at = 0;
        std::size_t lineNumber = 0;
        // Returns the next line with its '\n' (the last line may have none). lineNumber counts
        // physical lines, so messages point at the file's own lines even after joins.
        const auto nextPhysical = [&] {
            const std::size_t end = text.find('\n', at);
            const std::size_t length = end == std::string_view::npos ? text.size() - at : end - at + 1;
            const std::string_view line = text.substr(at, length);
            at += length;
            ++lineNumber;
            return line;
        };
        const std::string_view header = nextPhysical();
        const std::string_view first = TrimBlanks(WithoutLineEnd(header));
        if (first != kHiveHeader && first != kOldHiveHeader) {
            Fail(1, "it is not a registry export (its first line is not \"" + std::string(kHiveHeader) + "\")");
        }
        Add(0, HiveLineKind::Header);
        while (at < text.size()) {
            const std::size_t start = at;
            const std::size_t number = lineNumber + 1;
            std::string_view line = nextPhysical();
            const std::string_view content = TrimBlanks(WithoutLineEnd(line));
            if (content.empty()) {
                Add(start, HiveLineKind::Blank);
            } else if (content.front() == ';' || content.front() == '#') {
                Add(start, HiveLineKind::Comment);
            } else if (content.front() == '[') {
                ParseSection(content, number);
                Add(start, HiveLineKind::Section);
            } else if (content.front() == '"' || content.front() == '@') {
                // Binary forms may continue on the next lines, each continued line ending in '\'.
                const std::optional<HiveValueLine> parts = SplitValueLine(line);
                // Only hex forms continue. Each pass re-extends `line` from `start` to the current
                // position, so ParseValue gets all the joined lines as one record; a backslash on
                // the file's last line stops at the end of the text.
                if (parts && StartsWithNoCase(parts->data, "hex")) {
                    while (TrimBlanks(WithoutLineEnd(line)).ends_with('\\') && at < text.size()) {
                        nextPhysical();
                        line = text.substr(start, at - start);
                    }
                }
                ParseValue(line, start, number);
            } else {
                Fail(number, "the line is neither a key nor a value");
            }
        }
        doc_.lineStarts.push_back(static_cast<std::uint32_t>(text.size()));
    }

private:
    // One structural error rejects the whole file, unlike Skip.
    [[noreturn]] void Fail(std::size_t lineNumber, const std::string& what) const {
        throw PlatformError("registry file " + file_.string() + ", line " + std::to_string(lineNumber) + ": " + what);
    }

    // The line is kept as Skipped, so its text stays in place in the document.
    void Skip(std::size_t start, std::size_t lineNumber, const std::string& what) {
        doc_.problems.push_back("registry file " + file_.string() + ", line " + std::to_string(lineNumber) + ": " +
                                what + " (the line is skipped)");
        Add(start, HiveLineKind::Skipped);
    }

    // The three vectors grow together, so index i in each describes the same line.
    void Add(std::size_t start, HiveLineKind kind) {
        doc_.lineStarts.push_back(static_cast<std::uint32_t>(start));
        doc_.kinds.push_back(kind);
        doc_.owners.push_back(currentKey_);
    }

    // A section naming only the root selects key 0. The first section's root replaces the default
    // taken from the file name, and later sections must name it too, in any case. lastSection is
    // the index this section line gets from the Add that follows.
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
        } else if (!EqualNoCase(root, doc_.rootName)) {
            Fail(lineNumber, "the key belongs to " + std::string(root) + ", the file to " + doc_.rootName);
        }
        std::uint32_t key = 0;
        if (rootEnd != std::string_view::npos) {
            // Empty parts are dropped, so doubled backslashes lead to the same key.
            for (const std::string_view part : KeyPathParts(inner.substr(rootEnd))) {
                key = RegisterChild(key, part, lineNumber);
            }
        }
        currentKey_ = key;
        doc_.keys[key].lastSection = static_cast<std::uint32_t>(doc_.kinds.size());
    }

    // The subkey of that name, registered (with the first spelling met) when it is new.
    std::uint32_t RegisterChild(std::uint32_t parent, std::string_view name, std::size_t lineNumber) {
        // Hash and parent are compared before the name to spare most string comparisons. The
        // stored name is an offset into the text, so the first spelling met stays the key's name.
        const std::uint32_t hash = HashOf(parent, name);
        const std::uint32_t found = doc_.keyTable.Find(hash, [&](std::uint32_t index) {
            return doc_.keys[index].hash == hash && doc_.keys[index].parent == parent &&
                   EqualNoCase(doc_.KeyName(index), name);
        });
        if (found != kNoIndex) {
            return found;
        }
        // Only new keys are checked; a path met before was checked the first time.
        if (doc_.keys[parent].depth + 1 > kDeepestKeyPath) {
            Fail(lineNumber, "the key path is deeper than " + std::to_string(kDeepestKeyPath) + " levels");
        }
        const auto index = static_cast<std::uint32_t>(doc_.keys.size());
        HiveKey key;
        key.nameStart = static_cast<std::uint32_t>(name.data() - doc_.form.text.data());
        key.nameLength = static_cast<std::uint32_t>(name.size());
        key.parent = parent;
        key.depth = doc_.keys[parent].depth + 1;
        key.hash = hash;
        doc_.keys.push_back(key);
        HiveKey& parentKey = doc_.keys[parent];
        AppendLinked(parentKey.firstChild, parentKey.lastChild, index,
                     [&](std::uint32_t last) -> std::uint32_t& { return doc_.keys[last].nextSibling; });
        doc_.keyTable.Insert(hash, index, [&](std::uint32_t kept) { return doc_.keys[kept].hash; });
        return index;
    }

    // A name met again in the same key, in any case, reuses its entry. nameLine stays on the first
    // line, while line, kind and dword move to the latest, so the last assignment counts.
    void ParseValue(std::string_view line, std::size_t start, std::size_t lineNumber) {
        if (currentKey_ == kNoIndex) {
            Skip(start, lineNumber, "a value comes before the first key");
            return;
        }
        std::string why;
        const std::optional<HiveValueLine> parts = SplitValueLine(line, &why);
        if (!parts) {
            Skip(start, lineNumber, why);
            return;
        }
        DataForm form;
        // The Deletion case needs no break, since Fail never returns.
        switch (ReadData(parts->data, form, why)) {
        case DataVerdict::Skip:
            Skip(start, lineNumber, why);
            return;
        case DataVerdict::Deletion:
            Fail(lineNumber, "a hive holds values, not deletions of values");
        case DataVerdict::Value:
            break;
        }
        const auto lineIndex = static_cast<std::uint32_t>(doc_.kinds.size());
        Add(start, HiveLineKind::Value);
        // The unescaped name serves only for hashing and comparing; the entry keeps the line
        // instead.
        const std::string name = UnescapedName(parts->name);
        const std::uint32_t hash = HashOf(currentKey_, name);
        std::uint32_t found = doc_.valueTable.Find(hash, [&](std::uint32_t index) {
            const HiveValue& value = doc_.values[index];
            return value.hash == hash && value.key == currentKey_ && EqualNoCase(doc_.ValueName(value), name);
        });
        if (found == kNoIndex) {
            found = static_cast<std::uint32_t>(doc_.values.size());
            HiveValue value;
            value.key = currentKey_;
            value.nameLine = lineIndex;
            value.hash = hash;
            doc_.values.push_back(value);
            HiveKey& key = doc_.keys[currentKey_];
            AppendLinked(key.firstValue, key.lastValue, found,
                         [&](std::uint32_t last) -> std::uint32_t& { return doc_.values[last].nextInKey; });
            doc_.valueTable.Insert(hash, found, [&](std::uint32_t kept) { return doc_.values[kept].hash; });
        }
        HiveValue& value = doc_.values[found];
        value.line = lineIndex;
        value.kind = form.kind;
        value.dword = form.dword;
    }

    const std::filesystem::path& file_;
    HiveDocument& doc_;
    std::uint32_t currentKey_ = kNoIndex;
    bool rootSeen_ = false;
};

// A hive named after its root ("HKEY_LOCAL_MACHINE.reg") writes its first key under that root.
std::string DefaultRootOf(const std::filesystem::path& file) {
    // Any stem starting with HKEY_, in any case, is taken whole; a first section line replaces it
    // anyway.
    const std::string stem = file.stem().string();
    return StartsWithNoCase(stem, kRootPrefix) ? stem : std::string(kDefaultRoot);
}

} // namespace

// Consumes `rest` through the next backslash, passing over the empty parts that leading, doubled
// or trailing backslashes make. Example: \a\\b yields a, then b, then nothing.
std::optional<std::string_view> NextKeyPathPart(std::string_view& rest) {
    while (!rest.empty()) {
        const std::size_t end = rest.find('\\');
        const std::string_view part = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!part.empty()) {
            return part;
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> KeyPathParts(std::string_view keyPath) {
    std::vector<std::string_view> parts;
    while (const std::optional<std::string_view> part = NextKeyPathPart(keyPath)) {
        parts.push_back(*part);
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

// '@' is the default value and leaves name empty. dataStart and dataEnd are offsets within the
// line. Example: "x" = dword:1 ; note gives the name x and the data dword:1, with the comment cut
// off and the blanks trimmed.
std::optional<HiveValueLine> SplitValueLine(std::string_view line, std::string* why) {
    const auto refuse = [&](const char* what) {
        if (why) {
            *why = what;
        }
        return std::nullopt;
    };
    const std::string_view withoutEnd = WithoutLineEnd(line);
    std::size_t at = withoutEnd.find_first_not_of(" \t");
    HiveValueLine parts;
    if (at == std::string_view::npos) {
        return refuse("the line is empty");
    }
    if (withoutEnd[at] == '@') {
        ++at;
    } else {
        const std::size_t end = QuotedEnd(withoutEnd.substr(at));
        if (end == std::string_view::npos) {
            return refuse("the value name has no closing quote");
        }
        parts.name = withoutEnd.substr(at + 1, end - 2);
        at += end;
    }
    while (at < withoutEnd.size() && (withoutEnd[at] == ' ' || withoutEnd[at] == '\t')) {
        ++at;
    }
    if (at == withoutEnd.size() || withoutEnd[at] != '=') {
        return refuse("'=' is missing after the value name");
    }
    ++at;
    while (at < withoutEnd.size() && (withoutEnd[at] == ' ' || withoutEnd[at] == '\t')) {
        ++at;
    }
    parts.dataStart = at;
    const std::string_view rest = withoutEnd.substr(at);
    std::size_t length = 0;
    if (rest.starts_with('"')) {
        length = QuotedEnd(rest);
        // An unclosed quote is refused through the placeholder "x", which is never empty; after a
        // closed one only blanks or a comment may follow.
        const std::string_view after = length == std::string_view::npos ? "x" : TrimBlanks(rest.substr(length));
        if (!after.empty() && !after.starts_with(';')) {
            return refuse("the text value is not one quoted text");
        }
    } else {
        // A comment may follow a value; the other forms hold no ';'.
        length = TrimBlanks(rest.substr(0, rest.find(';'))).size();
    }
    // For joined hex lines the data spans the inner line breaks and backslashes, which
    // DecodeUtf16Hex reads past.
    parts.data = rest.substr(0, length);
    parts.dataEnd = at + length;
    return parts;
}

// Only backslash-backslash and backslash-quote are escapes; any other backslash stays. Example:
// a\"b\\c becomes a"b\c.
std::string UnescapedName(std::string_view quoted) {
    std::string name;
    name.reserve(quoted.size());
    for (std::size_t at = 0; at < quoted.size(); ++at) {
        if (quoted[at] == '\\' && at + 1 < quoted.size() && (quoted[at + 1] == '\\' || quoted[at + 1] == '"')) {
            ++at;
        }
        name += quoted[at];
    }
    return name;
}

// `at` must be below the number of recorded lines; the final offset Parse appends makes the last
// line's end.
std::string_view HiveDocument::Line(std::size_t at) const {
    return std::string_view(form.text).substr(lineStarts[at], lineStarts[at + 1] - lineStarts[at]);
}

std::uint32_t HiveDocument::FindChild(std::uint32_t parent, std::string_view name) const {
    const std::uint32_t hash = HashOf(parent, name);
    return keyTable.Find(hash, [&](std::uint32_t index) {
        return keys[index].hash == hash && keys[index].parent == parent && EqualNoCase(KeyName(index), name);
    });
}

// An empty path gives key 0; a missing part gives kNoIndex.
std::uint32_t HiveDocument::FindKey(std::string_view keyPath) const {
    // Settings are read at the moment they are needed: a look-up allocates nothing.
    std::uint32_t key = 0;
    while (const std::optional<std::string_view> part = NextKeyPathPart(keyPath)) {
        key = FindChild(key, *part);
        if (key == kNoIndex) {
            break;
        }
    }
    return key;
}

std::string_view HiveDocument::KeyName(std::uint32_t key) const {
    return std::string_view(form.text).substr(keys[key].nameStart, keys[key].nameLength);
}

// Climbs parents to key 0 and leaves that key out, so the path excludes the root; the parts are
// then joined from the top down.
std::string HiveDocument::KeyPath(std::uint32_t key) const {
    std::vector<std::string_view> parts;
    for (; key != 0; key = keys[key].parent) {
        parts.push_back(KeyName(key));
    }
    std::string path;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        if (!path.empty()) {
            path += '\\';
        }
        path += *part;
    }
    return path;
}

const HiveValue* HiveDocument::FindValue(std::string_view keyPath, std::string_view name) const {
    const std::uint32_t key = FindKey(keyPath);
    return key == kNoIndex ? nullptr : FindValueOf(key, name);
}

// Compares the still-quoted name with the plain one, so the look-up builds no string. The stored
// nameLine split when it was parsed, which the dereference of the optional relies on.
const HiveValue* HiveDocument::FindValueOf(std::uint32_t key, std::string_view name) const {
    const std::uint32_t hash = HashOf(key, name);
    const std::uint32_t found = valueTable.Find(hash, [&](std::uint32_t index) {
        return values[index].hash == hash && values[index].key == key &&
               QuotedNameEqualsNoCase(SplitValueLine(Line(values[index].nameLine))->name, name);
    });
    return found == kNoIndex ? nullptr : &values[found];
}

std::string HiveDocument::ValueName(const HiveValue& value) const {
    return UnescapedName(SplitValueLine(Line(value.nameLine))->name);
}

// A quoted text is unescaped between its quotes, and hex(1) data is decoded from UTF-16; any other
// form gives an empty string.
std::string HiveDocument::ValueText(const HiveValue& value) const {
    const std::string_view data = SplitValueLine(Line(value.line))->data;
    if (data.starts_with('"')) {
        return UnescapedName(data.substr(1, data.size() - 2));
    }
    return Hex1Text(data).value_or(std::string());
}

// The text is decoded before parsing, so every offset points into the final text. Key 0 is pushed
// first as the root that every path starts from. Keys and lines hold offsets rather than views, so
// returning the document by value keeps them valid.
HiveDocument ParseHive(std::string bytes, const std::filesystem::path& file) {
    HiveDocument document;
    document.form = DecodeStoreText(std::move(bytes));
    document.rootName = DefaultRootOf(file);
    document.lineEnd = LineEndOf(document.form.text);
    document.keys.emplace_back();
    HiveParser(file, document).Parse();
    return document;
}

} // namespace qo::platform
