#include "common/tax_code.h"

#include "common/date_utils.h"
#include "common/text_utils.h"

#include <algorithm>
#include <array>
#include <ctime>

namespace qo {

namespace {

constexpr std::size_t kVatLength = 11;
constexpr std::size_t kFiscalCodeLength = 16;

// What each position of a fiscal code holds: 'L' a letter, 'D' a digit or its omocode letter.
constexpr std::string_view kFiscalCodeLayout = "LLLLLLDDLDDLDDDL";
// Letters that replace the digits 0 to 9 in codes made unique (omocodia).
constexpr std::string_view kOmocodeLetters = "LMNPQRSTUV";
// Month letters, January to December.
constexpr std::string_view kMonthLetters = "ABCDEHLMPRST";
// Letters that may start a birth place code.
constexpr std::string_view kPlaceLetters = "ABCDEFGHILMZ";
// Check-character values of the characters at odd positions: digits 0-9, then letters A-Z.
constexpr std::array<int, 36> kOddPositionValues{1,  0,  5, 7, 9,  13, 15, 17, 19, 21, 1,  0,  5,  7,  9,  13, 15, 17,
                                                 19, 21, 2, 4, 18, 20, 11, 3,  6,  8,  12, 14, 16, 10, 22, 25, 24, 23};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

bool Contains(std::string_view set, char c) {
    return set.find(c) != std::string_view::npos;
}

int CurrentYear() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

bool IsValidVatNumber(std::string_view code) {
    if (!std::all_of(code.begin(), code.end(), IsDigit) || code == "00000000000") {
        return false;
    }
    int sum = 0;
    for (std::size_t i = 0; i < 10; ++i) {
        int digit = code[i] - '0';
        if (i % 2 == 1) {
            digit *= 2;
            if (digit > 9) {
                digit -= 9;
            }
        }
        sum += digit;
    }
    return (10 - sum % 10) % 10 == code[10] - '0';
}

// A digit, or the digit that an omocode letter stands for.
int DigitValue(char c) {
    return IsDigit(c) ? c - '0' : static_cast<int>(kOmocodeLetters.find(c));
}

int TwoDigitValue(std::string_view code, std::size_t index) {
    return DigitValue(code[index]) * 10 + DigitValue(code[index + 1]);
}

char FiscalCodeCheckCharacter(std::string_view code) {
    int sum = 0;
    for (std::size_t i = 0; i < kFiscalCodeLength - 1; ++i) {
        const char c = code[i];
        const int index = IsDigit(c) ? c - '0' : c - 'A' + 10;
        // Positions counted from 1: odd positions sit at even indexes.
        sum += i % 2 == 0 ? kOddPositionValues[static_cast<std::size_t>(index)] : (IsDigit(c) ? c - '0' : c - 'A');
    }
    return static_cast<char>('A' + sum % 26);
}

bool HasFiscalCodeLayout(std::string_view code) {
    for (std::size_t i = 0; i < kFiscalCodeLength; ++i) {
        const char c = code[i];
        const bool fits = kFiscalCodeLayout[i] == 'L' ? IsLetter(c) : IsDigit(c) || Contains(kOmocodeLetters, c);
        if (!fits) {
            return false;
        }
    }
    return true;
}

bool ValidateFiscalCode(std::string_view code, TaxCodeDetails& details, int referenceYear) {
    if (!HasFiscalCodeLayout(code) || FiscalCodeCheckCharacter(code) != code[15] ||
        !Contains(kPlaceLetters, code[11])) {
        return false;
    }
    details.PlaceCode = std::string(1, code[11]);
    for (std::size_t i = 12; i < 15; ++i) {
        details.PlaceCode += static_cast<char>('0' + DigitValue(code[i]));
    }

    if (referenceYear < 1000 || referenceYear > 9999) {
        referenceYear = CurrentYear();
    }
    const int codeYear = TwoDigitValue(code, 6);
    const int century = referenceYear % 100 < codeYear ? referenceYear / 100 - 1 : referenceYear / 100;
    const int year = century * 100 + codeYear;

    const std::size_t monthIndex = kMonthLetters.find(code[8]);
    const int month = monthIndex == std::string_view::npos ? 0 : static_cast<int>(monthIndex) + 1;

    int day = TwoDigitValue(code, 9);
    if (day > 40) {
        details.Sex = 'F';
        day -= 40;
    }

    // The parts are passed by name, so the answer does not depend on the system's date order.
    const std::chrono::year_month_day none{};
    details.BirthDate = DateFromParts(std::to_string(day), std::to_string(month), std::to_string(year), none);
    return details.BirthDate != none;
}

} // namespace

bool ValidateTaxCode(std::string_view text, TaxCodeDetails& details, int referenceYear) {
    details = TaxCodeDetails{};
    const std::string code = UpperCaseAscii(text);
    switch (Trim(code).size()) {
    case kVatLength:
        // Read from the first character: a leading blank makes the text invalid, trailing ones are ignored.
        return IsValidVatNumber(std::string_view(code).substr(0, kVatLength));
    case kFiscalCodeLength:
        return ValidateFiscalCode(std::string_view(code).substr(0, kFiscalCodeLength), details, referenceYear);
    default:
        return false;
    }
}

bool IsValidTaxCode(std::string_view text, int referenceYear) {
    TaxCodeDetails ignored;
    return ValidateTaxCode(text, ignored, referenceYear);
}

} // namespace qo
