/*
 * Builds the session test environment, plus helpers that silence a session and read its parameters
 * log.
 */
#include "support/session_environment.h"

#include "app/data_module.h"
#include "core/session/params.h"

namespace qo::test {

SessionEnvironment::SessionEnvironment(platform::RegistryRoot settingsRoot)
    : settings_(settingsRoot), session_((RegisterDataModule(), TQoMemorySession::Create())) {}

SessionEnvironment::~SessionEnvironment() {
    // The session goes before the data module is unregistered, the reverse of construction.
    session_.reset();
    UnregisterDataModule();
}

void SessionEnvironment::MakeSilent(TQoMemorySession& session, bool showErrors, bool showQuestions) {
    TParamsEx& params = session.ParamsEx();
    params.SetValue("LogFileName", "host.log");
    params.SetValue("ShowErrorMessage", showErrors ? "1" : "");
    params.SetValue("ShowQuestionMessage", showQuestions ? "1" : "");
}

std::vector<std::string> SessionEnvironment::ParamsLog(TQoMemorySession& session) {
    std::vector<std::string> lines;
    for (const std::string& line : session.ParamsEx().LogLines()) {
        const std::size_t separator = line.find(" - ");
        // Drops everything up to the first " - ", e.g. "stamp - Opened" becomes "Opened"; lines
        // without one are kept whole.
        lines.push_back(separator == std::string::npos ? line : line.substr(separator + 3));
    }
    return lines;
}

} // namespace qo::test
