#pragma once

#include "core/settings/language_type.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qo {

class TQoMemorySession;

// The 1-based language number of the windows' translation components ("Italiano", "English", "Francais",
// "Espanol", "Portugues", "Deutsch").
int LanguageToTranslatorIndex(TLanguageType language);
// The stored form of a language: its member name; empty for a value outside the enumeration.
std::string LanguageToName(TLanguageType language);
// The member of a name in any letter case; nothing for a name that is no member.
std::optional<TLanguageType> NameToLanguage(std::string_view name);
// The language of the system locale (the messages locale of the environment): German, Spanish, French,
// Italian or Portuguese, English for every other language.
TLanguageType DefaultLanguageFromLocale();

// The device-text language of the session's messages (0 Italian, 1 English, 2 German, 3 French, 4 Spanish,
// 5 Portuguese): a code "EN", "DE", "FR", "ES" or "PT" in any letter case, else the settings' language.
// Without a session a temporary one answers.
int GetDeviceTextLanguage(TQoMemorySession* session, std::string_view code);

// The product-wide language choice: the string "Language" under the user's product key.
class TLangManager {
public:
    // The stored choice; the locale's language when none is stored, the hive cannot be read or the stored
    // name is no language.
    TLanguageType ReadLanguage() const;
    // Stores the choice; a write that the hive refuses leaves the old choice and is logged.
    void WriteLanguage(TLanguageType language) const;
};

class TShellExtCommands;

struct TShellExtCommand {
    TShellExtCommands* Owner = nullptr; // the list that holds the command
    int Kind = 0;                       // 0 to 8
    std::string Text;
    std::string Extension;
    bool Flag = true;
};

// The program-wide shell-command list; it owns its commands and the language manager, through which the
// settings read and write the product-wide language.
class TShellExtCommands {
public:
    TShellExtCommands() = default;
    TShellExtCommands(const TShellExtCommands&) = delete;
    TShellExtCommands& operator=(const TShellExtCommands&) = delete;

    // Appends the command and makes the list its owner.
    TShellExtCommand& Add(std::unique_ptr<TShellExtCommand> command);
    int Count() const { return static_cast<int>(commands_.size()); }
    const TShellExtCommand& operator[](int index) const { return *commands_.at(static_cast<std::size_t>(index)); }

    TLanguageType Language() const { return langManager_.ReadLanguage(); }
    void SetLanguage(TLanguageType language) { langManager_.WriteLanguage(language); }

private:
    std::vector<std::unique_ptr<TShellExtCommand>> commands_;
    TLangManager langManager_;
};

// The program-wide list between the module's start-up and shut-down steps; nullptr outside them.
TShellExtCommands* ShellExtCommands();
// The module's start-up step creates and fills the list; its shut-down step frees it.
void StartUpShellExtCommands();
void ShutDownShellExtCommands();

} // namespace qo
