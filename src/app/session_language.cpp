/*
 * Reads the language from a session's setting options and hands it to a translator, or maps it to
 * the index of a translator.
 */
#include "app/session_language.h"

#include "app/lang_manager.h"
#include "app/session.h"
#include "app/setting_options.h"
#include "app/translation_catalogue.h"

namespace qo {

TLanguageType GetSessionLanguage(TQoMemorySession& session) {
    return session.GetSettingOptions().GetGENERAL_LANGUAGE();
}

// The session's language, mapped by LanguageToTranslatorIndex.
int GetSessionTranslatorIndex(TQoMemorySession& session) {
    return LanguageToTranslatorIndex(GetSessionLanguage(session));
}

void SetLanguageFromSession(TQoMemorySession& session, Translator& translator) {
    translator.SetLanguage(GetSessionLanguage(session));
}

} // namespace qo
