/*
 * Checks that the data module of a session translates message 109 in the session's
 * GENERAL_LANGUAGE setting and follows a later change of it. It also checks that a data module
 * created afterwards starts in the language last chosen, between StartUpShellExtCommands and
 * ShutDownShellExtCommands.
 */
#include "app/data_module.h"

#include "core/session/lang_manager.h"
#include "core/messages/message_layer.h"
#include "core/settings/setting_options.h"
#include "support/session_environment.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(DataModuleTest, TranslatesInTheSessionsLanguageAndFollowsAChange) {
    test::SessionEnvironment environment;
    StartUpShellExtCommands(); // the language manager keeps the product-wide choice
    TQoMemorySession& session = environment.Session();
    session.GetSettingOptions().SetGENERAL_LANGUAGE(ltItalian);
    TDM& dataModule = GetTDM(session);
    EXPECT_EQ(dataModule.Lang().Language(), ltItalian);
    EXPECT_EQ(GetMessageTextByCode(&session, 109, ""), "PIN errato.");

    // Only the setting changes here; the same dataModule reference is expected to report the new
    // language without being fetched again.
    session.GetSettingOptions().SetGENERAL_LANGUAGE(ltEnglish);
    EXPECT_EQ(dataModule.Lang().Language(), ltEnglish);
    EXPECT_EQ(GetMessageTextByCode(&session, 109, ""), "PIN invalid.");
    // A data module made later starts in the language chosen.
    auto other = TQoMemorySession::Create();
    EXPECT_EQ(GetTDM(*other).Lang().Language(), ltEnglish);
    ShutDownShellExtCommands();
}

} // namespace
} // namespace qo
