#pragma once

#include "core/messages/ui_port.h"

#include <string>
#include <string_view>
#include <vector>

namespace qo {

class ISessionForm;
class TQoMemorySession;

// The message, list and look-up boxes of the foundation: what is asked of the UI port, and what the answers
// mean. A session of nullptr stands for a temporary one. GUI thread only.

// The message box. An answer remembered earlier for the same text (settings "MessageResponse", keyed by
// MessageResponseKey) is returned without showing the box. Otherwise the box is shown, with the cursor
// confinement suspended meanwhile (unless it closes by itself), and its modal result returned; when the user
// ticked "Non mostrare più", the answer to remember (or the modal result when it is below 0) is stored under
// the text's key. The box offers "Non mostrare più" only when asked and when it does not close by itself, and
// enables it only while the settings store can be written.
int ShowMsgDialog(TQoMemorySession* session, const std::string& caption, const std::string& title,
                  const std::string& text, int buttons, int icon, ISessionForm* owner = nullptr,
                  bool offerNotShowAgain = false, int answerToRemember = -1, bool autoClose = false);

// A box with a read-only report list. Columns are "caption=width" or "caption"; rows hold cells separated by
// "|". A width and a height above 0 replace the designed size.
void ShowMsgListDialog(TQoMemorySession* session, const std::string& caption, const std::string& title, int icon,
                       const std::vector<std::string>& columns, const std::vector<std::string>& rows,
                       ISessionForm* owner = nullptr, int width = 0, int height = 0);

// A searchable pick list over the values, starting on the first value that begins with value. True when the
// user confirmed a value, which is then in value; otherwise value is unchanged.
bool ShowListLockUp(ISessionForm* owner, TQoMemorySession* session, const std::string& caption,
                    const std::string& prompt, const std::vector<std::string>& values, std::string& value);

// The key of a remembered answer: the MD5 of the text's Windows-1252 bytes, so that the other programs of the
// family, which digest their Windows-1252 texts, find the same answers in a shared settings file. A text that
// Windows-1252 cannot represent is digested as UTF-8.
std::string MessageResponseKey(std::string_view text);

} // namespace qo
