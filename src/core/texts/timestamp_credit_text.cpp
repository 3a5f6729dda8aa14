/*
 * Builds the one-line time-stamp credit summary by joining labels looked up in the given
 * translator with the credit's fields, separated by " ; "; a key the translator lacks gives an
 * empty label.
 */
#include "core/texts/timestamp_credit_text.h"

#include "core/texts/translation_catalogue.h"

namespace qo {

std::string TimestampCreditText(const TTimestampEnquiry& credit, const Translator& translations) {
    const auto text = [&](const char* key) {
        return std::string(translations.Text(key));
    };
    // A Remaining of -1 shows the translated IDS_110 word instead of a count; any other value,
    // negative ones included, is printed in decimal.
    const std::string remaining = credit.Remaining == -1 ? text("IDS_110") : std::to_string(credit.Remaining);
    return text("IDS_285") + credit.Name + " ; " + text("IDS_286") + std::to_string(credit.Purchased) + " ; " +
           text("IDS_287") + std::to_string(credit.Used) + " ; " + text("IDS_288") + remaining + " ; " +
           text("IDS_290") + FormatCreditTime(credit.LastUse) + " ; " + text("IDS_291") +
           FormatCreditTime(credit.LastPurchase);
}

} // namespace qo
