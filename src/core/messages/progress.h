#pragma once

#include <string>
#include <string_view>

namespace qo {

class TQoMemorySession;

// The one progress window of the program, whatever the session, shown through the UI port. Every progress
// text is logged in the session's parameters log, also when the window is not shown. GUI thread only.

// Logs "PROGRESS : " and the text; in a silent session shows nothing unless forced. Otherwise shows the window
// (created with this session when there is none) with the text, or with the last text when the text is empty,
// centred on the screen when asked. A session of nullptr stands for a temporary one.
void ShowProgress(TQoMemorySession* session, std::string_view text, bool force = false, bool centre = false);
// Hides and frees the window; nothing when there is none. The last text is kept.
void HideProgress();
bool IsProgressVisible();
// Hides the window and keeps it: a window that is shown over the progress window closes it so.
void CloseProgress();

// The text most recently shown.
const std::string& LastProgressText();

} // namespace qo
