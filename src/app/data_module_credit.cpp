// The data module's time-stamp credit enquiry.

#include "app/data_module.h"

#include "common/date_utils.h"
#include "common/qo_exception.h"
#include "common/reg_expr.h"
#include "common/text_utils.h"

#include <pugixml.hpp>

#include <array>
#include <cstring>
#include <sstream>

namespace qo {

namespace {

// Two digits each for day and month, four for the year, whitespace, then two digits each for hour,
// minute and second; capture groups 1 to 6 hold them in that order.
constexpr char kEnquiryDateTimePattern[] = R"((\d\d)/(\d\d)/(\d\d\d\d)\s(\d\d):(\d\d):(\d\d))";

// The first element of that name below the root, depth first in document order; the root is not compared.
pugi::xml_node FindFirstElement(const pugi::xml_node& root, const char* name) {
    return root.find_node([name](const pugi::xml_node& node) {
        return node.type() == pugi::node_element && std::strcmp(node.name(), name) == 0;
    });
}

} // namespace

// Blank or non-matching text gives nullopt, and so does a text that trims to nothing; only text
// whose digits match but which LocalDateTimeFromParts rejects throws.
std::optional<std::chrono::local_seconds> ParseEnquiryDateTime(const std::string& text) {
    const std::string trimmed(Trim(text));
    if (trimmed.empty()) {
        return std::nullopt;
    }
    const auto groups = FindRegExprGroups(kEnquiryDateTimePattern, trimmed);
    if (!groups) {
        return std::nullopt;
    }
    std::array<int, 6> numbers{};
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Group 0 is the whole match, hence the offset of one; the pattern ensures each group is
        // digits.
        numbers[i] = DecimalOrZero((*groups)[i + 1]);
    }
    // The binding order mirrors the capture order, so day comes first although
    // LocalDateTimeFromParts takes the year first.
    const auto [day, month, year, hour, minute, second] = numbers;
    const auto time = LocalDateTimeFromParts(year, month, day, hour, minute, second);
    if (!time) {
        // The message quotes group 0, the matched text, not the untrimmed input.
        throw QOException("Data non valida: " + (*groups)[0]);
    }
    return time;
}

// Reports only HttpGET's success; the HTTP status it fills in is discarded, and the reply body
// goes to the stream, limited by kTimestampAnswerLimit.
bool TDM::TimestampEnquiry(const std::string& address, const std::string& user, const std::string& password,
                           std::iostream& stream, bool silent) {
    int status = 0;
    return HttpGET(address + "/enquiry", stream, user, password, status, silent, nullptr, false, kTimestampAnswerLimit,
                   RequestDeadline);
}

// A failed request returns quietly with credit untouched; a reply that is not XML, or a bad date,
// throws instead.
void TDM::GetTimestampCredit(const std::string& address, const std::string& user, const std::string& password,
                             bool silent, TTimestampEnquiry& credit) {
    std::stringstream answer;
    if (!TimestampEnquiry(address, user, password, answer, silent)) {
        return;
    }
    const std::string body = answer.str();
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(body.data(), body.size());
    // A body that parses but has no root element is refused as well, with the parser's description
    // appended.
    if (!parsed || !document.document_element()) {
        throw QOException(std::string("La risposta del credito di marche temporali non è un documento XML: ") +
                          parsed.description());
    }
    const pugi::xml_node root = document.document_element();

    // Filled in a copy, so that an answer that fails half-way leaves the caller's record as it was.
    TTimestampEnquiry read = credit;
    // An element missing from the answer leaves the field with the value it had in credit.
    if (const pugi::xml_node name = FindFirstElement(root, "name")) {
        read.Name = name.text().get();
    }
    const std::pair<const char*, int TTimestampEnquiry::*> numbers[] = {
        {"purchased", &TTimestampEnquiry::Purchased},
        {"used", &TTimestampEnquiry::Used},
        {"remaining", &TTimestampEnquiry::Remaining},
    };
    // The member pointers let one loop fill the three integer fields; each takes the first
    // matching element's text through DecimalOrZero.
    for (const auto& [element, field] : numbers) {
        if (const pugi::xml_node node = FindFirstElement(root, element)) {
            read.*field = DecimalOrZero(node.text().get());
        }
    }
    const std::pair<const char*, std::optional<std::chrono::local_seconds> TTimestampEnquiry::*> dates[] = {
        {"lastUse", &TTimestampEnquiry::LastUse},
        {"lastPurchase", &TTimestampEnquiry::LastPurchase},
    };
    for (const auto& [element, field] : dates) {
        if (const pugi::xml_node node = FindFirstElement(root, element)) {
            try {
                // An element whose text is blank sets the date to nullopt rather than keeping the
                // earlier value.
                read.*field = ParseEnquiryDateTime(node.text().get());
            } catch (const QOException& error) {
                // The element's name is prefixed to the message; read is dropped, so credit stays
                // as it was.
                throw QOException(std::string("Elemento \"") + element +
                                  "\" del credito di marche temporali: " + error.what());
            }
        }
    }
    credit = std::move(read);
}

} // namespace qo
