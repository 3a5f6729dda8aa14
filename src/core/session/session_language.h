#pragma once

#include "core/settings/language_type.h"

#include <string>
#include <string_view>

namespace qo {

class TQoMemorySession;
class Translator;

// The language of a session: its settings' "General"/"Language".
TLanguageType GetSessionLanguage(TQoMemorySession& session);

// The translation component's index of the session's language.
int GetSessionTranslatorIndex(TQoMemorySession& session);

// A text of the data module's translations in the session's language, read from the table without making the
// session's data module.
std::string GetDataModuleText(TQoMemorySession& session, std::string_view key);

// Switches a translation component to the session's language. Every own window and the data module call it
// when they are created.
void SetLanguageFromSession(TQoMemorySession& session, Translator& translator);

} // namespace qo
