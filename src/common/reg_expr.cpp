#include "common/reg_expr.h"

#include "common/qo_exception.h"

#include <memory>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace qo {

namespace {

struct TPcre2Deleter {
    void operator()(pcre2_code* code) const noexcept { pcre2_code_free(code); }
    void operator()(pcre2_match_data* data) const noexcept { pcre2_match_data_free(data); }
    void operator()(pcre2_match_context* context) const noexcept { pcre2_match_context_free(context); }
};

std::string ErrorText(int code) {
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    return length > 0 ? std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length))
                      : "error " + std::to_string(code);
}

} // namespace

bool MatchesRegExpr(const std::string& pattern, const std::string& text) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // Invalid UTF-8 in the text is tolerated: such bytes simply match nothing but themselves.
    const std::unique_ptr<pcre2_code, TPcre2Deleter> code(
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_CASELESS | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &errorCode, &errorOffset, nullptr));
    if (!code) {
        throw QOException("Invalid regular expression \"" + pattern + "\" at offset " + std::to_string(errorOffset) +
                          ": " + ErrorText(errorCode));
    }
    const std::unique_ptr<pcre2_match_context, TPcre2Deleter> context(pcre2_match_context_create(nullptr));
    const std::unique_ptr<pcre2_match_data, TPcre2Deleter> data(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    if (!context || !data) {
        throw QOException("Out of memory for a regular expression match");
    }
    pcre2_set_match_limit(context.get(), kRegExprMatchLimit);
    pcre2_set_depth_limit(context.get(), kRegExprDepthLimit);
    const int result = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data.get(),
                                   context.get());
    if (result >= 0) {
        return true;
    }
    if (result == PCRE2_ERROR_NOMATCH) {
        return false;
    }
    throw QOException("Regular expression \"" + pattern + "\" could not be matched: " + ErrorText(result));
}

} // namespace qo
