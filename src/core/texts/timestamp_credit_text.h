#pragma once

// The time-stamp credit as the user reads it.

#include "common/timestamp_info.h"

#include <string>

namespace qo {

class Translator;

// One line of the credit for the user, in the translations' language:
// "Nome: x ; Marche acquistate: n ; Marche utilizzate: n ; Marche residue: n|illimitate ; Ultimo utilizzo:
// dd/mm/yyyy hh:nn:ss ; Ultimo acquisto: dd/mm/yyyy hh:nn:ss", with the system's date and time separators
// and an empty field for a missing time.
std::string TimestampCreditText(const TTimestampEnquiry& credit, const Translator& translations);

} // namespace qo
