/*
 * Checks that a session's language setting reaches windows: GetSessionLanguage and
 * GetSessionTranslatorIndex report it, and SetLanguageFromSession applies it to a Translator. The
 * command list is started first, since setting the language also passes it to that list.
 */
#include "core/session/session_language.h"

#include "core/session/lang_manager.h"
#include "core/session/session.h"
#include "core/settings/setting_options.h"
#include "core/texts/translation_catalogue.h"
#include "support/settings_fixture.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(SessionLanguage, WindowsTakeTheLanguageOfTheirSession) {
    test::SettingsEnvironment environment;
    StartUpShellExtCommands();
    const auto session = TQoMemorySession::Create();
    session->GetSettingOptions().SetGENERAL_LANGUAGE(ltEnglish);

    EXPECT_EQ(GetSessionLanguage(*session), ltEnglish);
    EXPECT_EQ(GetSessionTranslatorIndex(*session), LanguageToTranslatorIndex(ltEnglish));

    Translator translator("TformMsgDialog");
    SetLanguageFromSession(*session, translator);
    EXPECT_EQ(translator.Language(), ltEnglish);

    // The setting is read on each call, so calling again after a change switches the translator.
    session->GetSettingOptions().SetGENERAL_LANGUAGE(ltItalian);
    SetLanguageFromSession(*session, translator);
    EXPECT_EQ(translator.Language(), ltItalian);
    ShutDownShellExtCommands();
}

} // namespace
} // namespace qo
