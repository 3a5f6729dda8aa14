/*
 * Turns transport outcomes and HTTP statuses into user texts by looking up keys in the data
 * module's translation table in the requested language, and picks a failure's text in that
 * language.
 */
#include "services/transport/transport_texts.h"

#include "core/texts/message_texts.h"
#include "core/texts/translation_catalogue.h"

#include <string_view>

namespace qo {

namespace {

struct TTransportTextKey {
    TTransportText Text;
    std::string_view Key;
};

constexpr TTransportTextKey kTransportTextKeys[] = {
    {TTransportText::NoConnection, "Transport.NoConnection"},
    {TTransportText::TimedOut, "Transport.TimedOut"},
    {TTransportText::AnswerTooLarge, "Transport.AnswerTooLarge"},
    {TTransportText::InvalidAnswer, "Transport.InvalidAnswer"},
};

constexpr std::string_view kAccessDeniedKey = "Transport.AccessDenied";

std::string_view KeyOf(TTransportText text) {
    for (const TTransportTextKey& row : kTransportTextKeys) {
        if (row.Text == text) {
            return row.Key;
        }
    }
    // A value missing from the table falls back to the first row's key, the no-connection text.
    return kTransportTextKeys[0].Key;
}

} // namespace

std::string TransportText(TTransportText text, TLanguageType language) {
    return std::string(Translate(kDataModuleTable, KeyOf(text), language));
}

std::string ServiceStatusText(int status, TLanguageType language) {
    const std::string code = std::to_string(status);
    // For 401 and 403, the access-denied text takes the status code as its argument.
    if (status == 401 || status == 403) {
        return SubstituteArguments(Translate(kDataModuleTable, kAccessDeniedKey, language), {code});
    }
    // A 2xx status reaching here came without a usable result, so it reads as an invalid answer
    // with no code. Any other status, such as 500, gives the no-connection text followed by "
    // (500)".
    if (status >= 200 && status < 300) {
        return TransportText(TTransportText::InvalidAnswer, language);
    }
    return TransportText(TTransportText::NoConnection, language) + " (" + code + ")";
}

std::string FailureTextIn(const std::exception& failure, TLanguageType language) {
    // Only TTransportFailure subclasses carry translations; any other exception shows its what()
    // text.
    if (const auto* transport = dynamic_cast<const TTransportFailure*>(&failure)) {
        return transport->Text(language);
    }
    return failure.what();
}

} // namespace qo
