#include "core/texts/translation_catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qo {
namespace {

struct TranslateCase {
    std::string_view Table;
    std::string_view Key;
    TLanguageType Language;
    std::string_view Expected;
};

TEST(TranslationCatalogueTest, TranslatesWithItalianFallback) {
    const auto unknownLanguage = static_cast<TLanguageType>(255);
    const TranslateCase cases[] = {
        {kDataModuleTable, "IDS_33", ltItalian, "PIN errato."},
        {kDataModuleTable, "IDS_33", ltEnglish, "PIN invalid."},
        // The four languages without texts of their own show the Italian ones.
        {kDataModuleTable, "IDS_33", ltFrench, "PIN errato."},
        {kDataModuleTable, "IDS_33", ltSpanish, "PIN errato."},
        {kDataModuleTable, "IDS_33", ltPortuguese, "PIN errato."},
        {kDataModuleTable, "IDS_33", ltGerman, "PIN errato."},
        {kDataModuleTable, "IDS_33", unknownLanguage, "PIN errato."},
        // A key without an English text falls back to the Italian one, blanks kept.
        {kDataModuleTable, "IDS_23", ltEnglish, "File "},
        {kDataModuleTable, "IDS_202", ltEnglish, "Impossibile accedere al servizio di firma remota: "},
        // Texts stand as the system has them, typos included.
        {kDataModuleTable, "IDS_64", ltEnglish, "The smartcard does not contain certificates for digial signature."},
        {kDataModuleTable, "IDS_47", ltItalian,
         "L'applicazione non ha i permessi per questa operazione.\nEseguire l'applicazione come amministratore."},
        // Each window has its own table: the same key means something else in each.
        {"TformPin", "IDS_0", ltEnglish, "Attention: PIN loking danger"},
        {"TformCardReader", "IDS_0", ltItalian, "lettore smart card"},
        {"TformMangePin", "IDS_2", ltEnglish, "PUK"},
        {"TformMsgDialog", "checkboxNotDislpay.Caption", ltEnglish, "Do not show again"},
        {"TformMsgDialog", "RzButton1.Caption", ltGerman, "Si"},
        {"TformqocaMain", "buttonAuthParams.Caption", ltEnglish, "Dati di accesso al servizio"},
        // What no table holds gives an empty text.
        {kDataModuleTable, "IDS_289", ltItalian, ""},
        {"TformNoSuchWindow", "IDS_0", ltItalian, ""},
    };
    for (const TranslateCase& c : cases) {
        EXPECT_EQ(Translate(c.Table, c.Key, c.Language), c.Expected)
            << c.Table << " " << c.Key << " language " << static_cast<int>(c.Language);
    }
}

TEST(TranslationCatalogueTest, TablesAreWellFormed) {
    std::set<std::string_view> tableNames;
    for (const TranslationTable& table : TranslationTables()) {
        EXPECT_TRUE(tableNames.insert(table.Name).second) << "table listed twice: " << table.Name;
        EXPECT_FALSE(table.Rows.empty()) << table.Name;
        std::set<std::string_view> keys;
        for (const TranslationRow& row : table.Rows) {
            // A key listed twice would hide its second row from every lookup.
            EXPECT_TRUE(keys.insert(row.Key).second) << table.Name << " lists " << row.Key << " twice";
            EXPECT_FALSE(row.Italian.empty()) << table.Name << " " << row.Key << " has no Italian text";
        }
    }
    EXPECT_TRUE(tableNames.contains(kDataModuleTable));
}

TEST(TranslationCatalogueTest, TranslatorFollowsItsLanguage) {
    Translator lang(kDataModuleTable);
    EXPECT_EQ(lang.Text("IDS_155"), "Sblocco PIN eseguito con successo.");
    lang.SetLanguage(ltEnglish);
    EXPECT_EQ(lang.Text("IDS_155"), "PIN unlocked with success.");
    lang.SetLanguage(ltSpanish);
    EXPECT_EQ(lang.Text("IDS_155"), "Sblocco PIN eseguito con successo.");
}

} // namespace
} // namespace qo
