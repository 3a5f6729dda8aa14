/*
 * Writes a component image as an indented "object ... end" text and parses such text back into an
 * image. TTextWriter walks the properties depth by depth. It splits long texts into quoted pieces
 * joined by "+", binary data into hexadecimal lines, and collections into "<" item ... end ">"
 * blocks. TTextParser reads by recursive descent over one string_view, keeping a cursor and a line
 * counter for messages. Its Properties, Value and Items methods call each other, and nesting_ caps
 * how deep they go. Texts are UTF-8 in the image; characters outside printable ASCII travel in the
 * text as "#" UTF-16 code units.
 */
#include "common/component_text_format.h"

#include "common/hex_text.h"
#include "common/qo_exception.h"
#include "common/text_utils.h"
#include "platform/text_encoding.h"

#include <charconv>
#include <cstdint>
#include <vector>

namespace qo {

namespace {

// A quoted text longer than this is written as several pieces on their own lines. Here a character
// is one code point or one raw byte, not one byte of UTF-8.
constexpr std::size_t kCharactersPerPiece = 64;
// Each line of a binary value holds this many bytes, which is 64 hexadecimal digits.
constexpr std::size_t kBytesPerBinaryLine = 32;
// Collections inside collections; the parser recurses once per level, so a deeper text is refused.
constexpr int kDeepestNesting = 64;

// Checks ASCII digits only, without a locale.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// One code point of UTF-8 text and its length in bytes. A byte that starts no valid sequence is answered
// as itself with length 1 (see IsRawByte).
std::pair<char32_t, std::size_t> NextCodePoint(std::string_view text, std::size_t pos) {
    // Lead bytes 0xC0, 0xC1 and 0xF5 to 0xFF start no valid sequence and fall to the last branch,
    // as do stray continuation bytes 0x80 to 0xBF.
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        return {lead, 1};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
    } else {
        return {lead, 1};
    }
    // A sequence cut short by the end of the text is answered as its single lead byte.
    if (pos + length > text.size()) {
        return {lead, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return {lead, 1};
        }
        cp = cp << 6 | (next & 0x3F);
    }
    // Refuses overlong forms, values past U+10FFFF and surrogates. For example, E0 80 80 decodes
    // to 0, which is below 0x800, so only the lead byte is answered.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return {lead, 1};
    }
    return {cp, length};
}

// A byte of a text that is not UTF-8 is written as it stands inside a quoted piece, which reads back as
// the same byte; "#n" would read back as the UTF-8 form of character n and change the text.
bool IsRawByte(char32_t cp, std::size_t length) {
    return length == 1 && cp >= 0x80;
}

// The pieces of a quoted text, each of at most kCharactersPerPiece characters.
std::vector<std::string> QuotedPieces(std::string_view text) {
    // Printable ASCII and raw bytes go inside quotes, with a quote doubled. Everything else closes
    // the quotes and becomes "#" with its decimal UTF-16 unit, or two units above 0xFFFF. For
    // example, a tab between a and b gives 'a'#9'b', and U+1F600 gives #55357#56832.
    std::vector<std::string> pieces;
    std::string piece;
    bool quoted = false;
    std::size_t characters = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto [cp, length] = NextCodePoint(text, pos);
        pos += length;
        if ((cp >= 32 && cp <= 126) || IsRawByte(cp, length)) {
            if (!quoted) {
                piece += '\'';
                quoted = true;
            }
            piece += static_cast<char>(cp);
            if (cp == '\'') {
                piece += '\'';
            }
        } else {
            if (quoted) {
                piece += '\'';
                quoted = false;
            }
            const auto addUnit = [&piece](unsigned unit) {
                piece += '#' + std::to_string(unit);
            };
            if (cp < 0x10000) {
                addUnit(cp);
            } else {
                addUnit(0xD800 + ((cp - 0x10000) >> 10));
                addUnit(0xDC00 + ((cp - 0x10000) & 0x3FF));
            }
        }
        // A piece is cut only when more text follows, so a text of exactly 64 characters stays one
        // piece. The quote is closed before the cut, so each piece stands on its own.
        if (++characters == kCharactersPerPiece && pos < text.size()) {
            if (quoted) {
                piece += '\'';
                quoted = false;
            }
            pieces.push_back(std::move(piece));
            piece.clear();
            characters = 0;
        }
    }
    if (quoted) {
        piece += '\'';
    }
    // An empty text produces no characters, so it is written as the empty quoted piece ''.
    if (piece.empty()) {
        piece = "''";
    }
    pieces.push_back(std::move(piece));
    return pieces;
}

class TTextWriter {
public:
    // out_ is reset at the start and moved out at the end. The name and its colon are left out
    // when the image has no name, so only the class follows "object".
    std::string Write(const TComponentImage& image) {
        out_ = "object ";
        if (!image.name.empty()) {
            out_ += image.name + ": ";
        }
        out_ += image.className + "\n";
        Properties(image.properties, 1);
        out_ += "end\n";
        return std::move(out_);
    }

private:
    // Two spaces per level; the object's own properties are at depth 1.
    void Indent(int depth) { out_.append(static_cast<std::size_t>(depth) * 2, ' '); }

    void Properties(const std::vector<TImageProperty>& properties, int depth) {
        for (const TImageProperty& property : properties) {
            Indent(depth);
            out_ += property.name + " = ";
            Value(property.value, depth);
            out_ += '\n';
        }
    }

    // Raw text is written with quotes, the same as a string. Bare names go out unquoted, so True,
    // False and enumeration members read back as identifiers.
    void Value(const TImageValue& value, int depth) {
        if (const auto* n = std::get_if<std::int64_t>(&value)) {
            out_ += std::to_string(*n);
        } else if (const auto* d = std::get_if<double>(&value)) {
            out_ += FloatingToText(*d);
        } else if (const auto* id = std::get_if<TIdentifier>(&value)) {
            out_ += id->name;
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            Text(*text, depth);
        } else if (const auto* raw = std::get_if<TRawText>(&value)) {
            Text(raw->text, depth);
        } else if (const auto* bytes = std::get_if<TBytes>(&value)) {
            Binary(*bytes, depth);
        } else {
            Items(std::get<TImageItems>(value), depth);
        }
    }

    // A one-piece text stays on the property's line. A longer text starts a new line for each
    // piece, one level deeper, and every line but the last ends in " +", which the parser's Text
    // joins again.
    void Text(std::string_view text, int depth) {
        const std::vector<std::string> pieces = QuotedPieces(text);
        if (pieces.size() == 1) {
            out_ += pieces.front();
            return;
        }
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            out_ += '\n';
            Indent(depth + 1);
            out_ += pieces[i];
            if (i + 1 < pieces.size()) {
                out_ += " +";
            }
        }
    }

    // An empty byte array gives "{}". Otherwise each line sits one level deeper, and the closing
    // brace follows the last line's digits directly.
    void Binary(const TBytes& bytes, int depth) {
        out_ += '{';
        for (std::size_t pos = 0; pos < bytes.size(); pos += kBytesPerBinaryLine) {
            out_ += '\n';
            Indent(depth + 1);
            out_ += BytesToHex(std::span(bytes).subspan(pos, std::min(kBytesPerBinaryLine, bytes.size() - pos)));
        }
        out_ += '}';
    }

    // Each item is "item", then its properties two levels deeper, then "end" at the item's own
    // level. The ">" follows the last "end" directly, and an empty collection is "<>".
    void Items(const TImageItems& items, int depth) {
        out_ += '<';
        for (std::size_t i = 0; i < items.items.size(); ++i) {
            out_ += '\n';
            Indent(depth + 1);
            out_ += "item\n";
            Properties(items.items[i], depth + 2);
            Indent(depth + 1);
            out_ += "end";
        }
        out_ += '>';
    }

    std::string out_;
};

class TTextParser {
public:
    explicit TTextParser(std::string_view text) : text_(text) {}

    // A first identifier followed by ":" is the component's name, and the next identifier is its
    // class; otherwise that identifier is the class. Properties consumes the final "end" as well,
    // so anything but layout after it is an error.
    TComponentImage Parse() {
        TComponentImage image;
        SkipBlanks();
        if (!SameText(ReadIdentifier("\"object\""), "object")) {
            Fail("the text does not begin with \"object\"");
        }
        std::string first = ReadIdentifier("the component's name or class");
        SkipBlanks();
        if (Peek() == ':') {
            ++pos_;
            image.name = std::move(first);
            image.className = ReadIdentifier("the component's class");
        } else {
            image.className = std::move(first);
        }
        image.properties = Properties();
        SkipBlanks();
        if (pos_ < text_.size()) {
            Fail("text follows the final \"end\"");
        }
        return image;
    }

private:
    // line_ starts at 1 and only a "\n" advances it, so "\r\n" line endings count correctly.
    [[noreturn]] void Fail(const std::string& what) const {
        throw QOException("Syntax error in the component text at line " + std::to_string(line_) + ": " + what);
    }

    // Answers "\0" at the end of the text. Callers that must tell a real NUL byte from the end
    // compare pos_ with the size.
    char Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    // The platform's parser counts every control character and the blank as layout.
    void SkipBlanks() {
        // A NUL byte stops the skipping, so it is reported as an unexpected character where it
        // stands rather than passed over as layout.
        while (pos_ < text_.size() && text_[pos_] != '\0' && static_cast<unsigned char>(text_[pos_]) <= ' ') {
            if (text_[pos_] == '\n') {
                ++line_;
            }
            ++pos_;
        }
    }

    // what names the expected token in the message. The wording differs when the text has already
    // ended.
    std::string ReadIdentifier(const std::string& what) {
        SkipBlanks();
        if (!IsIdentStart(Peek())) {
            Fail(pos_ < text_.size() ? "expected " + what : "the text ends where " + what + " was expected");
        }
        const std::size_t start = pos_;
        while (IsIdentChar(Peek())) {
            ++pos_;
        }
        return std::string(text_.substr(start, pos_ - start));
    }

    // Properties up to and including the "end" of their object or item.
    std::vector<TImageProperty> Properties() {
        // The keywords are compared through SameText. "object", "inherited" and "inline" are
        // refused where a property name is expected because they would open a nested component.
        std::vector<TImageProperty> properties;
        for (;;) {
            std::string name = ReadIdentifier("a property name or \"end\"");
            if (SameText(name, "end")) {
                return properties;
            }
            if (SameText(name, "object") || SameText(name, "inherited") || SameText(name, "inline")) {
                Fail("nested objects are not supported");
            }
            SkipBlanks();
            if (Peek() != '=') {
                Fail("expected \"=\" after the property name \"" + name + "\"");
            }
            ++pos_;
            SkipBlanks();
            TImageValue value = Value(name);
            properties.push_back({std::move(name), std::move(value)});
        }
    }

    // The first character picks the kind. A quote or "#" starts a text, a digit, sign or "$" a
    // number, an identifier start a bare name, "{" binary data, and "<" a collection. The property
    // name is used only in the collection limit's message.
    TImageValue Value(std::string_view property) {
        const char c = Peek();
        if (c == '\'' || c == '#') {
            return Text();
        }
        if (IsDigit(c) || c == '-' || c == '+' || c == '$') {
            return Number();
        }
        if (IsIdentStart(c)) {
            return TIdentifier{ReadIdentifier("a name")};
        }
        if (c == '{') {
            return Binary();
        }
        if (c == '<') {
            return Items(property);
        }
        if (c == '[' || c == '(') {
            Fail(c == '[' ? "sets are not supported" : "lists are not supported");
        }
        Fail(pos_ < text_.size() ? "expected a value" : "the text ends where a value was expected");
    }

    // A number is floating when it has a "." or an exponent. Digits after the point may be absent,
    // so "1." reads as 1.0. "$" introduces hexadecimal digits after the optional sign.
    TImageValue Number() {
        const std::size_t start = pos_;
        bool negative = false;
        if (Peek() == '-' || Peek() == '+') {
            negative = Peek() == '-';
            ++pos_;
        }
        if (Peek() == '$') {
            ++pos_;
            const std::size_t digits = pos_;
            std::uint64_t magnitude = 0;
            const auto [end, error] =
                std::from_chars(text_.data() + digits, text_.data() + text_.size(), magnitude, 16);
            // The magnitude is read unsigned and capped at INT64_MAX before the sign is applied.
            // So $7FFFFFFFFFFFFFFF and its negation load, while a larger magnitude fails; a "$"
            // without hexadecimal digits fails as well.
            if (error != std::errc() || magnitude > static_cast<std::uint64_t>(INT64_MAX)) {
                Fail("invalid or too large hexadecimal number");
            }
            pos_ = static_cast<std::size_t>(end - text_.data());
            EndOfNumber();
            const auto value = static_cast<std::int64_t>(magnitude);
            return negative ? -value : value;
        }
        const std::size_t digits = pos_;
        while (IsDigit(Peek())) {
            ++pos_;
        }
        if (pos_ == digits) {
            Fail("expected digits after the sign");
        }
        bool floating = false;
        if (Peek() == '.') {
            floating = true;
            ++pos_;
            while (IsDigit(Peek())) {
                ++pos_;
            }
        }
        if (Peek() == 'e' || Peek() == 'E') {
            floating = true;
            ++pos_;
            if (Peek() == '-' || Peek() == '+') {
                ++pos_;
            }
            if (!IsDigit(Peek())) {
                Fail("expected the digits of an exponent");
            }
            while (IsDigit(Peek())) {
                ++pos_;
            }
        }
        EndOfNumber();
        // from_chars reads a leading "-" but no "+".
        const std::size_t from = text_[start] == '+' ? start + 1 : start;
        const char* first = text_.data() + from;
        const char* last = text_.data() + pos_;
        if (floating) {
            double value = 0;
            const auto [end, error] = std::from_chars(first, last, value);
            // The shape was checked above, so an error here comes from the range, as with 1e999.
            if (error != std::errc() || end != last) {
                Fail("floating number out of range");
            }
            return value;
        }
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(first, last, value);
        if (error != std::errc() || end != last) {
            Fail("integer out of range");
        }
        return value;
    }

    // A number must not run straight into an identifier character or a point. "12px" and "1.2.3"
    // fail instead of splitting into two tokens.
    void EndOfNumber() {
        if (IsIdentChar(Peek()) || Peek() == '.') {
            Fail("invalid number");
        }
    }

    // Quoted pieces and "#" code units, possibly over several lines joined by "+".
    std::string Text() {
        // pendingHigh holds a high surrogate read from "#" until the next unit arrives. A
        // following low surrogate joins it into one code point; anything else turns it into
        // U+FFFD. A low surrogate with no high one before it also becomes U+FFFD.
        std::string text;
        char16_t pendingHigh = 0;
        const auto flushPending = [&] {
            if (pendingHigh != 0) {
                platform::AppendUtf8(text, 0xFFFD);
                pendingHigh = 0;
            }
        };
        for (;;) {
            const char c = Peek();
            if (c == '\'') {
                flushPending();
                QuotedPiece(text);
            } else if (c == '#') {
                ++pos_;
                const char16_t unit = CodeUnit();
                if (pendingHigh != 0 && unit >= 0xDC00 && unit <= 0xDFFF) {
                    platform::AppendUtf8(text, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
                    pendingHigh = 0;
                    continue;
                }
                flushPending();
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    pendingHigh = unit;
                } else {
                    platform::AppendUtf8(text, unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit);
                }
            } else {
                // Blanks are skipped to look for a "+". When none follows, pos_ and line_ go back,
                // so the text ends where its last piece did.
                const std::size_t beforeBlanks = pos_;
                const int lineBefore = line_;
                SkipBlanks();
                if (Peek() == '+') {
                    ++pos_;
                    SkipBlanks();
                    if (Peek() != '\'' && Peek() != '#') {
                        Fail("expected a text after \"+\"");
                    }
                    continue;
                }
                pos_ = beforeBlanks;
                line_ = lineBefore;
                flushPending();
                return text;
            }
        }
    }

    // Copies the bytes between the quotes as they stand, so the raw bytes the writer put there
    // come back unchanged. A doubled quote is one quote, and a line break before the closing quote
    // is an error.
    void QuotedPiece(std::string& text) {
        ++pos_;
        for (;;) {
            if (pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '\r') {
                Fail("unterminated text");
            }
            const char c = text_[pos_++];
            if (c != '\'') {
                text += c;
            } else if (Peek() == '\'') {
                text += '\'';
                ++pos_;
            } else {
                return;
            }
        }
    }

    // "#" takes decimal digits, or hexadecimal ones after "$". Values above 0xFFFF fail: #65536 is
    // refused, while #$FFFF gives 65535. A "#" with no digits fails too.
    char16_t CodeUnit() {
        int base = 10;
        if (Peek() == '$') {
            base = 16;
            ++pos_;
        }
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text_.data() + pos_, text_.data() + text_.size(), value, base);
        if (error != std::errc() || value > 0xFFFF) {
            Fail("expected a character code from 0 to 65535 after \"#\"");
        }
        pos_ = static_cast<std::size_t>(end - text_.data());
        return static_cast<char16_t>(value);
    }

    // Takes everything up to the next "}", across lines, and lets HexToBytes judge it. Both errors
    // point at the line where the "{" stood.
    TBytes Binary() {
        ++pos_;
        const std::size_t start = pos_;
        const int startLine = line_;
        while (pos_ < text_.size() && text_[pos_] != '}') {
            if (text_[pos_] == '\n') {
                ++line_;
            }
            ++pos_;
        }
        if (pos_ >= text_.size()) {
            line_ = startLine;
            Fail("binary data without the closing \"}\"");
        }
        auto bytes = HexToBytes(text_.substr(start, pos_ - start));
        ++pos_;
        if (!bytes) {
            line_ = startLine;
            Fail("binary data hold other characters than pairs of hexadecimal digits");
        }
        return *std::move(bytes);
    }

    // nesting_ counts the collections open around this one, and the check comes before recursing.
    // So 64 nested "<" levels load and a 65th is refused.
    TImageItems Items(std::string_view property) {
        if (nesting_ == kDeepestNesting) {
            Fail("collections are nested deeper than " + std::to_string(kDeepestNesting) + " levels");
        }
        ++pos_;
        ++nesting_;
        TImageItems items;
        for (;;) {
            SkipBlanks();
            if (Peek() == '>') {
                ++pos_;
                --nesting_;
                return items;
            }
            if (!SameText(ReadIdentifier("\"item\" or \">\""), "item")) {
                Fail("expected \"item\" or \">\"");
            }
            // The limit is checked before each item is parsed, so an overfull collection is
            // refused as soon as it would exceed kMaxCollectionItems, without reading the rest.
            CheckRoomForItem(property, items.items.size());
            items.items.push_back(Properties());
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    int nesting_ = 0;
};

} // namespace

std::string WriteComponentText(const TComponentImage& image) {
    return TTextWriter().Write(image);
}

// Reads the view in place; it must stay alive for the call. The returned image holds its own
// copies of all names and texts.
TComponentImage ParseComponentText(std::string_view text) {
    return TTextParser(text).Parse();
}

} // namespace qo
