#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace qo {

// What a valid Italian fiscal code (codice fiscale) tells about its holder.
struct TaxCodeDetails {
    std::string PlaceCode;                   // the birth place code: a letter and three digits
    std::chrono::year_month_day BirthDate{}; // day, month and four-digit year
    char Sex = 'M';                          // 'M' or 'F'
};

// True when the text is a valid Italian VAT number (partita IVA, 11 digits with a Luhn check digit) or a valid
// fiscal code (16 characters: layout, check character, month letter, place letter and a real birth date).
// Letters a-z count as A-Z; the text must start at its first character, blanks after the 11th or 16th
// character are ignored. A fiscal code's two-digit year falls in the century of referenceYear that puts it
// no later than referenceYear; a referenceYear that is not a four-digit number means the current year.
// For a valid fiscal code the details are filled; for a VAT number and for an invalid text their content
// means nothing.
bool ValidateTaxCode(std::string_view text, TaxCodeDetails& details, int referenceYear);

// ValidateTaxCode with the details discarded.
bool IsValidTaxCode(std::string_view text, int referenceYear);

} // namespace qo
