/*
 * Forwards the program's single progress window to the UI port. Every text is logged first, and
 * the last non-empty text is kept in a function-local static that survives hiding.
 */
#include "core/messages/progress.h"

#include "core/session/params.h"
#include "core/session/session.h"
#include "core/messages/ui_port.h"

namespace qo {

namespace {

std::string& LastText() {
    static std::string text;
    return text;
}

} // namespace

void ShowProgress(TQoMemorySession* session, std::string_view text, bool force, bool centre) {
    const TSessionOrTemporary current(session);
    TParamsEx& params = current->ParamsEx();
    params.AddLogLine(std::string("PROGRESS : ").append(text));
    if (!force && params.HasLogFileName()) {
        return;
    }
    IUiPort* port = GetUiPort();
    if (!port) {
        LogNoUiPort("ShowProgress");
        return;
    }
    // An empty text shows the window again with the previous text. For example, ShowProgress(s,
    // "") after "Saving" shows "Saving" again.
    if (!text.empty()) {
        LastText() = text;
    }
    port->ShowProgressWindow(*current, LastText(), centre);
}

void HideProgress() {
    if (IUiPort* port = GetUiPort()) {
        port->HideProgressWindow();
    }
}

bool IsProgressVisible() {
    const IUiPort* port = GetUiPort();
    // When no port is registered, no window counts as visible.
    return port && port->IsProgressWindowVisible();
}

void CloseProgress() {
    if (IUiPort* port = GetUiPort()) {
        port->CloseProgressWindow();
    }
}

const std::string& LastProgressText() {
    return LastText();
}

} // namespace qo
