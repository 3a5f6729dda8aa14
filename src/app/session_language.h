#pragma once

#include "app/language_type.h"

namespace qo {

class TQoMemorySession;
class Translator;

// The session's language: its settings' "General"/"Language".
TLanguageType GetSessionLanguage(TQoMemorySession& session);
// Sets the translation component's language to the session's; every own window and the data module do so when
// they are created.
void SetLanguageFromSession(TQoMemorySession& session, Translator& translator);

} // namespace qo
