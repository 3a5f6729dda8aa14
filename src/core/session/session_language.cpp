/*
 * Reads a session's language from its settings' GENERAL_LANGUAGE and passes it on as a translator
 * index, as a lookup in the data module's table, or to a translation component.
 */
#include "core/session/session_language.h"

#include "core/session/lang_manager.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "core/texts/translation_catalogue.h"

namespace qo {

// Every helper below goes through this function, so each call reads the setting anew and sees a
// language change made since the last call.
TLanguageType GetSessionLanguage(TQoMemorySession& session) {
    return session.GetSettingOptions().GetGENERAL_LANGUAGE();
}

int GetSessionTranslatorIndex(TQoMemorySession& session) {
    return LanguageToTranslatorIndex(GetSessionLanguage(session));
}

std::string GetDataModuleText(TQoMemorySession& session, std::string_view key) {
    return std::string(Translate(kDataModuleTable, key, GetSessionLanguage(session)));
}

void SetLanguageFromSession(TQoMemorySession& session, Translator& translator) {
    translator.SetLanguage(GetSessionLanguage(session));
}

} // namespace qo
