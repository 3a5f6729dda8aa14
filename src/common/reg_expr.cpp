/*
 * Compiles a pattern caseless and in UTF mode and runs it once over a text, under the header's
 * work limits. TRegExprMatch does all of this in its constructor, in order: compile, match data
 * sized from the pattern, a match context carrying the limits, then one match from offset 0. The
 * two public functions only read its result. A failed compile, a failed allocation, and any match
 * error other than no-match all raise QOException.
 */
#include "common/reg_expr.h"

#include "common/qo_exception.h"

#include <cstdint>
#include <memory>

// Selects PCRE2's 8-bit API so the bytes of std::string pass as they are; it must precede the
// include.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace qo {

namespace {

// One deleter serves all three handle types by overload, so each unique_ptr frees with the
// matching PCRE2 call.
struct TPcre2Deleter {
    void operator()(pcre2_code* code) const noexcept { pcre2_code_free(code); }
    void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
    void operator()(pcre2_match_context* context) const noexcept { pcre2_match_context_free(context); }
};

// When PCRE2 has no message for the code (length zero or negative), the text falls back to "error
// " and the number.
std::string ErrorText(int code) {
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    return length > 0 ? std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length))
                      : "error " + std::to_string(code);
}

// Matches the pattern once; the match data holds the groups when a match was found.
class TRegExprMatch {
public:
    TRegExprMatch(const std::string& pattern, const std::string& text) {
        int errorCode = 0;
        PCRE2_SIZE errorOffset = 0;
        // Invalid UTF-8 in the text is tolerated: such bytes simply match nothing but themselves.
        code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                  PCRE2_CASELESS | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &errorCode, &errorOffset,
                                  nullptr));
        if (!code_) {
            throw QOException("Invalid regular expression \"" + pattern + "\" at offset " +
                              std::to_string(errorOffset) + ": " + ErrorText(errorCode));
        }
        // The context is needed only during pcre2_match, so it dies with the constructor; the code
        // and match data are kept because Groups reads them later.
        const std::unique_ptr<pcre2_match_context, TPcre2Deleter> context(pcre2_match_context_create(nullptr));
        data_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
        if (!context || !data_) {
            throw QOException("Out of memory for a regular expression match");
        }
        // With these limits, a runaway pattern ends with an error result instead of running on;
        // that result is raised below.
        pcre2_set_match_limit(context.get(), kRegExprMatchLimit);
        pcre2_set_depth_limit(context.get(), kRegExprDepthLimit);
        const int result = pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0,
                                       data_.get(), context.get());
        // Only no-match is an answer; every other negative result, a hit limit included, raises.
        if (result < 0 && result != PCRE2_ERROR_NOMATCH) {
            throw QOException("Regular expression \"" + pattern + "\" could not be matched: " + ErrorText(result));
        }
        matched_ = result >= 0;
    }

    bool Matched() const { return matched_; }

    // The text must be the one matched, since the offsets index into it. For example, "(a)|(b)"
    // matched against "b" gives "b", "" and "b": group 1 took no part, so its start is
    // PCRE2_UNSET.
    std::vector<std::string> Groups(const std::string& text) const {
        const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data_.get());
        std::uint32_t count = 0;
        pcre2_pattern_info(code_.get(), PCRE2_INFO_CAPTURECOUNT, &count);
        std::vector<std::string> groups;
        for (std::uint32_t group = 0; group <= count; ++group) {
            const PCRE2_SIZE start = offsets[2 * group];
            const PCRE2_SIZE end = offsets[2 * group + 1];
            groups.push_back(start == PCRE2_UNSET ? std::string() : text.substr(start, end - start));
        }
        return groups;
    }

private:
    std::unique_ptr<pcre2_code, TPcre2Deleter> code_;
    std::unique_ptr<pcre2_match_data, TPcre2Deleter> data_;
    bool matched_ = false;
};

} // namespace

// Each call compiles the pattern anew; nothing is cached between calls.
bool MatchesRegExpr(const std::string& pattern, const std::string& text) {
    return TRegExprMatch(pattern, text).Matched();
}

// None only for no match; a bad pattern or an exceeded limit still raises.
std::optional<std::vector<std::string>> FindRegExprGroups(const std::string& pattern, const std::string& text) {
    const TRegExprMatch match(pattern, text);
    if (!match.Matched()) {
        return std::nullopt;
    }
    return match.Groups(text);
}

} // namespace qo
