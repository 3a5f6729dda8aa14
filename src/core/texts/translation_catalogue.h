#pragma once

#include "core/settings/language_type.h"

#include <span>
#include <string>
#include <string_view>

namespace qo {

// The program's translations: one table for the data module's "IDS_" texts and one table per window, named by
// the window's class. A row holds the Italian text, which every language falls back to, and the English text
// where one exists; the other four languages have no texts of their own.
//
// Keys inside a window table: "Caption" for the window's own caption, "<control>.Caption" for a named control,
// "IDS_<n>" for the window's own strings, and a short role name for a text whose control has no name of its own
// (for example "Title" for the white header line). The data module's table holds "IDS_<n>" keys, and role names
// for the texts that the services' transport tells the user ("Transport.TimedOut").
struct TranslationRow {
    std::string_view Key;
    std::string_view Italian;
    std::string_view English; // empty: no English text, the Italian one is used
};

struct TranslationTable {
    std::string_view Name;
    std::span<const TranslationRow> Rows;
};

// The table of the data module's translation component.
inline constexpr std::string_view kDataModuleTable = "TDM";

// Every table of the catalogue.
std::span<const TranslationTable> TranslationTables();

// The row of a key in a table, or nullptr when the table or the key does not exist.
const TranslationRow* FindTranslation(std::string_view table, std::string_view key);

// The text of a key in a language: the English text for ltEnglish when the row has one, the Italian text
// otherwise (also for a language value outside the enumeration). An unknown table or key gives an empty text,
// as the translation component answers for a key it does not hold.
std::string_view Translate(std::string_view table, std::string_view key, TLanguageType language);

// The translation component of the data module or of one window: a table and the language it currently shows.
class Translator {
public:
    explicit Translator(std::string_view table, TLanguageType language = ltItalian)
        : table_(table), language_(language) {}

    const std::string& Table() const noexcept { return table_; }
    TLanguageType Language() const noexcept { return language_; }
    void SetLanguage(TLanguageType language) noexcept { language_ = language; }

    std::string_view Text(std::string_view key) const { return Translate(table_, key, language_); }

private:
    std::string table_;
    TLanguageType language_;
};

} // namespace qo
