#pragma once

#include "core/session/session.h"
#include "support/fake_ui_port.h"
#include "support/settings_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace qo::test {

// What the message layer, the dialogs and the progress window run in: the settings environment (start-up
// values, log lock and log file), sessions that create the program's data module, a root session, and a
// scripted user interface installed for the environment's lifetime.
class SessionEnvironment {
public:
    explicit SessionEnvironment(platform::RegistryRoot settingsRoot = platform::RegistryRoot::CurrentUser);
    ~SessionEnvironment();
    SessionEnvironment(const SessionEnvironment&) = delete;
    SessionEnvironment& operator=(const SessionEnvironment&) = delete;

    TQoMemorySession& Session() { return *session_; }
    FakeUiPort& Ui() { return ui_; }
    SettingsEnvironment& Settings() { return settings_; }

    // Silent mode: the parameter LogFileName, and the host's wishes to see errors and questions all the same.
    static void MakeSilent(TQoMemorySession& session, bool showErrors = false, bool showQuestions = false);
    // The session's parameters log without the time stamps.
    static std::vector<std::string> ParamsLog(TQoMemorySession& session);
    std::string ProgramLog() const { return settings_.LogText(); }

private:
    SettingsEnvironment settings_;
    FakeUiPort ui_;
    std::shared_ptr<TQoMemorySession> session_;
};

} // namespace qo::test
