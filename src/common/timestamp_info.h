#pragma once

// Records of the time-stamp services: their configuration and the answer of their credit enquiry.

#include <chrono>
#include <optional>
#include <string>

namespace qo {

// The time-stamp service to use for one stamp. A Url of "@LOCALCLOCK" (any letter case) selects the local
// clock.
struct TTimestampConfig {
    std::string Url;
    std::string User;
    std::string Password;
};

// Empties the three texts; the password is wiped.
void ClearTimestampConfig(TTimestampConfig& config);

// The answer of a time-stamp service's credit enquiry.
struct TTimestampEnquiry {
    std::string Name;
    int Purchased = 0;
    int Used = 0;
    int Remaining = 0; // -1: unlimited
    // Wall-clock times as the service writes them; none when the answer has none.
    std::optional<std::chrono::local_seconds> LastUse;
    std::optional<std::chrono::local_seconds> LastPurchase;
};

// A time of the credit as "dd/mm/yyyy hh:nn:ss" with the system's date and time separators; empty for no time.
std::string FormatCreditTime(const std::optional<std::chrono::local_seconds>& time);


} // namespace qo
