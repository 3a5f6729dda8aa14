/*
 * Checks that TimestampCreditText turns a TTimestampEnquiry into one line of "label: value" pairs
 * joined by " ; ", using the labels of the Translator it is given. The expected strings put the
 * day before the month and use four-digit years. Each test first forces the C locale, so only the
 * test that switches to a compiled Finnish locale changes the date and time separators. Fields
 * left at their defaults show as zero counts and empty times.
 */
#include "core/texts/timestamp_credit_text.h"

#include "core/texts/translation_catalogue.h"
#include "support/locale_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qo {
namespace {

using namespace std::chrono;

// setenv with overwrite set to 1 replaces whatever LC_ALL the test runner had, so the expected
// strings do not depend on the machine's locale.
class TimestampCreditTextTest : public testing::Test {
protected:
    // The POSIX locale writes dates as "%m/%d/%y" and times as "%H:%M:%S".
    void SetUp() override { setenv("LC_ALL", "C", 1); }
};

TEST_F(TimestampCreditTextTest, CreditTextInItalianAndEnglish) {
    TTimestampEnquiry credit;
    credit.Name = "studio.rossi";
    credit.Purchased = 500;
    credit.Used = 12;
    credit.Remaining = 488;
    // The counts follow from each other (500 bought minus 12 used leaves 488), but the test only
    // checks that each value is printed as it was set.
    credit.LastUse = local_days(2015y / March / 5) + 17h + 4min + 9s;
    credit.LastPurchase = local_days(2014y / December / 31) + 8h + 0min + 0s;
    EXPECT_EQ(TimestampCreditText(credit, Translator(kDataModuleTable, ltItalian)),
              "Nome: studio.rossi ; Marche acquistate: 500 ; Marche utilizzate: 12 ; Marche residue: 488 ; "
              "Ultimo utilizzo: 05/03/2015 17:04:09 ; Ultimo acquisto: 31/12/2014 08:00:00");
    EXPECT_EQ(TimestampCreditText(credit, Translator(kDataModuleTable, ltEnglish)),
              "Name: studio.rossi ; Purchased: 500 ; Used: 12 ; Remaining: 488 ; Last use: 05/03/2015 17:04:09 ; "
              "Last purchase: 31/12/2014 08:00:00");
}

TEST_F(TimestampCreditTextTest, TimesTakeTheLocaleSeparators) {
    // The Finnish locale writes dates as 31.12.2005 and times as 23.59.59.
    const auto finnish = test::CompiledLocale::Use("fi_FI", "UTF-8");
    // Use gives back an empty result when the locale cannot be built. The test is then skipped
    // rather than failed, because its expectation depends on the Finnish separators.
    if (!finnish) {
        GTEST_SKIP() << "localedef or the fi_FI locale sources are missing";
    }
    TTimestampEnquiry credit;
    credit.LastUse = local_days(2015y / March / 5) + 17h + 4min + 9s;
    const std::string text = TimestampCreditText(credit, Translator(kDataModuleTable, ltItalian));
    // Only the last-use part is searched for. The trailing " ;" shows that another field follows
    // it, while the other fields keep their defaults.
    EXPECT_NE(text.find("Ultimo utilizzo: 05.03.2015 17.04.09 ;"), std::string::npos) << text;
}

TEST_F(TimestampCreditTextTest, UnlimitedAndMissingTimes) {
    TTimestampEnquiry credit;
    credit.Name = "x";
    // A Remaining of -1 prints as the word for unlimited. Unset times leave each time label with
    // an empty value, so two blanks sit before the separator.
    credit.Remaining = -1;
    EXPECT_EQ(TimestampCreditText(credit, Translator(kDataModuleTable, ltItalian)),
              "Nome: x ; Marche acquistate: 0 ; Marche utilizzate: 0 ; Marche residue: illimitate ; "
              "Ultimo utilizzo:  ; Ultimo acquisto: ");
    credit.Remaining = -2; // only -1 means unlimited
    EXPECT_NE(TimestampCreditText(credit, Translator(kDataModuleTable, ltItalian)).find("Marche residue: -2 ;"),
              std::string::npos);
}

} // namespace
} // namespace qo
