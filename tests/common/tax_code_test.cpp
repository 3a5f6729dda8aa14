#include "common/date_utils.h"
#include "common/tax_code.h"

#include "support/locale_environment.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

using namespace std::chrono;

constexpr int kReferenceYear = 2015;

struct ValidFiscalCode {
    std::string_view code;
    std::string_view placeCode;
    year_month_day birthDate;
    char sex;
};

// Check characters computed by the published rules, independently of the code under test.
const ValidFiscalCode kValidFiscalCodes[] = {
    {"RSSMRA85T10A562S", "A562", 1985y / December / 10, 'M'},
    {"rssmra85t10a562s", "A562", 1985y / December / 10, 'M'},
    {"RSSMRA85T10A562S  ", "A562", 1985y / December / 10, 'M'},
    {"BNCLRA80A41F205G", "F205", 1980y / January / 1, 'F'},
    {"RSSMRA84B29H501U", "H501", 1984y / February / 29, 'M'},
    // Digits written with the letters L to V read like the digits themselves.
    {"RSSMRAURT10A562B", "A562", 1985y / December / 10, 'M'},
    {"RSSMRA85T1LA562V", "A562", 1985y / December / 10, 'M'},
    {"RSSMRAURT1LAR6NO", "A562", 1985y / December / 10, 'M'},
    // Two-digit years fall in the reference year's century unless that puts them after it.
    {"RSSMRA10T10A562U", "A562", 2010y / December / 10, 'M'},
    {"RSSMRA15T10A562Z", "A562", 2015y / December / 10, 'M'},
};

const std::string_view kValidVatNumbers[] = {"01234567897", "12345678903", "07428910926", "00000000018",
                                             "01234567897   "};

const std::string_view kInvalidTexts[] = {
    "",
    "12345",
    "RSSMRA85T10A562",   // 15 characters
    "RSSMRA85T10A562SX", // 17 characters
    " RSSMRA85T10A562S", // a leading blank
    "RSSMRA85T10A562T",  // wrong check character
    "RSSMRA85F10A562R",  // F is no month letter
    "RSSMRA85T10Y562Q",  // Y cannot start a place code
    "RSSMRA85T72A562C",  // day 72 - 40 = 32
    "RSSMRA85T35A562G",  // day 35
    "RSSMRA85B29H501V",  // 29 February 1985
    "VRDGPP80B30H501X",  // 30 February
    "RSSMRA8XT10A562S",  // X stands for no digit
    "RSSMR185T10A562S",  // a digit where a letter belongs
    "RSSMRA85T10A56è",   // 16 bytes, one character outside the alphabet
    "01234567898",       // wrong check digit
    "0123456789A",
    " 01234567897",
    "00000000000",
    "00000000000 ",
};

void ExpectTableAnswers() {
    for (const ValidFiscalCode& valid : kValidFiscalCodes) {
        SCOPED_TRACE(std::string(valid.code));
        TaxCodeDetails details;
        ASSERT_TRUE(ValidateTaxCode(valid.code, details, kReferenceYear));
        EXPECT_EQ(details.PlaceCode, valid.placeCode);
        EXPECT_EQ(details.BirthDate, valid.birthDate);
        EXPECT_EQ(details.Sex, valid.sex);
    }
    for (const std::string_view vat : kValidVatNumbers) {
        EXPECT_TRUE(IsValidTaxCode(vat, kReferenceYear)) << vat;
    }
    for (const std::string_view invalid : kInvalidTexts) {
        EXPECT_FALSE(IsValidTaxCode(invalid, kReferenceYear)) << invalid;
    }
}

TEST(TaxCode, TableUnderMonthFirstDateOrder) {
    test::ScopedEnvVar posix("LC_ALL", "C");
    ASSERT_TRUE(IsMonthFirstDateOrder());
    ExpectTableAnswers();
}

TEST(TaxCode, TableUnderDayFirstDateOrder) {
    const auto italian = test::CompiledLocale::Use("it_IT", "UTF-8");
    if (!italian) {
        GTEST_SKIP() << "localedef or the it_IT locale sources are missing";
    }
    ASSERT_FALSE(IsMonthFirstDateOrder());
    ExpectTableAnswers();
}

TEST(TaxCode, ReferenceYearThatIsNotFourDigitsMeansTheCurrentYear) {
    // Holds until 2085, when a code year of 85 moves to this century.
    for (const int reference : {0, -1, 123, 12345}) {
        TaxCodeDetails details;
        ASSERT_TRUE(ValidateTaxCode("RSSMRA85T10A562S", details, reference)) << reference;
        EXPECT_EQ(details.BirthDate, 1985y / December / 10) << reference;
    }
}

} // namespace
} // namespace qo
