#include "core/session/lang_manager.h"

#include "core/session/session.h"
#include "core/settings/setting_links.h"
#include "core/settings/setting_options.h"
#include "core/settings/setting_store.h"
#include "common/enum_names.h"
#include "common/env_var.h"
#include "common/program_log.h"
#include "common/text_utils.h"
#include "platform/platform_error.h"
#include "platform/registry_hive.h"

#include <algorithm>
#include <array>

namespace qo {

namespace {

// The value of the user's product key that holds the choice.
constexpr char kLanguageValue[] = "Language";

struct LanguageRow {
    TLanguageType Language;
    std::string_view LocaleCode; // the locale's ISO 639-1 language code
    int DeviceTextLanguage;
    std::string_view DeviceTextCode; // the code of "ExternalDeviceUILanguage"; empty: none
};

constexpr std::array<LanguageRow, 6> kLanguageRows{{
    {ltItalian, "it", 0, ""},
    {ltEnglish, "en", 1, "EN"},
    {ltFrench, "fr", 3, "FR"},
    {ltSpanish, "es", 4, "ES"},
    {ltPortuguese, "pt", 5, "PT"},
    {ltGerman, "de", 2, "DE"},
}};

// The messages locale as the C library chooses it: LC_ALL, then LC_MESSAGES, then LANG.
std::string MessagesLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (std::string value = GetEnvVar(variable); !value.empty()) {
            return value;
        }
    }
    return {};
}

std::unique_ptr<TShellExtCommands>& ProgramShellExtCommands() {
    static std::unique_ptr<TShellExtCommands> commands;
    return commands;
}

} // namespace

int LanguageToTranslatorIndex(TLanguageType language) {
    return (static_cast<int>(language) & 0x7F) + 1;
}

std::string LanguageToName(TLanguageType language) {
    return std::string(EnumToName(kLanguageTypeNames, static_cast<int>(language)));
}

std::optional<TLanguageType> NameToLanguage(std::string_view name) {
    const int member = NameToEnum(kLanguageTypeNames, name);
    if (member < 0) {
        return std::nullopt;
    }
    return static_cast<TLanguageType>(member);
}

TLanguageType DefaultLanguageFromLocale() {
    const std::string locale = MessagesLocale();
    const std::string_view code = std::string_view(locale).substr(0, locale.find_first_of("_.@"));
    const auto it = std::find_if(kLanguageRows.begin(), kLanguageRows.end(),
                                 [code](const LanguageRow& row) { return SameText(row.LocaleCode, code); });
    return it != kLanguageRows.end() ? it->Language : ltEnglish;
}

TLanguageType TLangManager::ReadLanguage() const {
    const TLanguageType fallback = DefaultLanguageFromLocale();
    std::optional<std::string> stored;
    try {
        stored = platform::OpenHive(platform::RegistryRoot::CurrentUser).ReadString(kProductKeyPath, kLanguageValue);
    } catch (const platform::PlatformError&) {
        // An unreadable hive holds no choice; the locale decides, as for a missing value.
        return fallback;
    }
    if (!stored || stored->empty()) {
        return fallback;
    }
    return NameToLanguage(*stored).value_or(fallback);
}

void TLangManager::WriteLanguage(TLanguageType language) const {
    const std::string name = LanguageToName(language);
    if (name.empty()) {
        // A value outside the languages has no stored form; storing an empty one would erase the choice.
        WriteLogLine("TLangManager.WriteLanguage - Language=" + std::to_string(language) + " is no language");
        return;
    }
    try {
        platform::OpenHive(platform::RegistryRoot::CurrentUser).WriteString(kProductKeyPath, kLanguageValue, name);
    } catch (const platform::PlatformError& error) {
        // The old choice stays; the user's change is lost, so the log says why.
        WriteLogLine("TLangManager.WriteLanguage - Language=" + name + " not stored: " + error.what());
    }
}

TShellExtCommand& TShellExtCommands::Add(std::unique_ptr<TShellExtCommand> command) {
    command->Owner = this;
    return *commands_.emplace_back(std::move(command));
}

TShellExtCommands* ShellExtCommands() {
    return ProgramShellExtCommands().get();
}

void StartUpShellExtCommands() {
    // The commands in the order the list has always held them; only kind 8 names an extension.
    static constexpr std::array<int, 9> kKinds{1, 2, 3, 4, 6, 5, 8, 0, 7};
    auto commands = std::make_unique<TShellExtCommands>();
    for (const int kind : kKinds) {
        auto command = std::make_unique<TShellExtCommand>();
        command->Kind = kind;
        if (kind == 8) {
            command->Extension = ".pdf";
            command->Flag = false;
        }
        commands->Add(std::move(command));
    }
    ProgramShellExtCommands() = std::move(commands);

    // Off a removable drive the settings keep the language here.
    TSettingLinks& links = SettingLinks();
    links.ReadLanguage = [] {
        return ShellExtCommands() ? ShellExtCommands()->Language() : DefaultLanguageFromLocale();
    };
    links.WriteLanguage = [](TLanguageType language) {
        if (ShellExtCommands()) {
            ShellExtCommands()->SetLanguage(language);
        }
    };
    links.LocaleLanguage = DefaultLanguageFromLocale;
}

void ShutDownShellExtCommands() {
    TSettingLinks& links = SettingLinks();
    links.ReadLanguage = nullptr;
    links.WriteLanguage = nullptr;
    links.LocaleLanguage = nullptr;
    ProgramShellExtCommands().reset();
}

int GetDeviceTextLanguage(TQoMemorySession* session, std::string_view code) {
    const auto byCode = std::find_if(kLanguageRows.begin(), kLanguageRows.end(), [code](const LanguageRow& row) {
        return !row.DeviceTextCode.empty() && SameText(row.DeviceTextCode, code);
    });
    if (byCode != kLanguageRows.end()) {
        return byCode->DeviceTextLanguage;
    }
    const TSessionOrTemporary callSession(session);
    const auto language = static_cast<TLanguageType>(callSession->GetSettingOptions().GetGENERAL_LANGUAGE() & 0x7F);
    const auto row = std::find_if(kLanguageRows.begin(), kLanguageRows.end(),
                                  [language](const LanguageRow& candidate) { return candidate.Language == language; });
    return row != kLanguageRows.end() ? row->DeviceTextLanguage : 0;
}

} // namespace qo
