#pragma once

#include "core/texts/message_texts.h"

#include <functional>
#include <string>
#include <string_view>

namespace qo {

class ISessionForm;
class TQoMemorySession;
struct TTimestampEnquiry;

// How the foundation reports to the user. A caller names a message by its code (with a detail) or passes a
// ready text; the layer turns codes into texts in the session's languages, logs every warning, error and
// information in the session's parameters log, records every warning and error in the data module, and shows
// the boxes through the message dialog unless the session is silent. A session of nullptr stands for a
// temporary one. GUI thread only.

// The window caption of every box: the product title.
std::string GetMessageTitle();
// The header of warning, error and question boxes: "Attenzione" in the session's device-text language, with
// the data module's document name.
std::string GetWarningCaption(TQoMemorySession* session);
// The caption followed by " (", the file name of the data module's current document and ")" when there is
// one; else the caption.
std::string AddDocumentNameToCaption(TQoMemorySession* session, const std::string& caption);

// The languages and the tablet name that the session's message texts are made in.
MessageTextContext MessageTextContextOf(TQoMemorySession& session);
std::string GetMessageText(TQoMemorySession* session, int code, std::string_view detail);
std::string GetDeviceMessageText(TQoMemorySession* session, int code);
std::string GetMessageTextByCode(TQoMemorySession* session, int code, std::string_view detail);

// The display name of the session's configured signature-tablet model, which the texts of codes 13 and 14
// name. The tablet-model module registers it; until then the name is empty.
using SessionTabletNameProvider = std::function<std::string(TQoMemorySession& session)>;
void SetSessionTabletNameProvider(SessionTabletNameProvider provider);

// Boxes. In a silent session (its parameter LogFileName is set) warnings and errors are shown only with the
// parameter ShowErrorMessage "1" or force, questions only with ShowQuestionMessage "1" or force, information
// only with force; a box that is not shown answers as the routine says.
void ShowWarning(TQoMemorySession* session, const std::string& text, int code, bool force = false);
void ShowWarningByCode(TQoMemorySession* session, int code, bool force = false);
// Answers silentAnswer when the box is not shown.
int ShowErrorEx(TQoMemorySession* session, const std::string& text, int code, int silentAnswer, int buttons,
                bool force = false, ISessionForm* owner = nullptr);
void ShowError(TQoMemorySession* session, const std::string& text, int code, bool force = false,
               ISessionForm* owner = nullptr);
void ShowErrorByCode(TQoMemorySession* session, int code, const std::string& detail, bool force = false,
                     ISessionForm* owner = nullptr);
// Answers defaultAnswer when the box is not shown, and an answer remembered for the text without showing it.
int ShowQuestion(TQoMemorySession* session, const std::string& text, int defaultAnswer, int buttons, bool force = false,
                 bool offerNotShowAgain = false, int answerToRemember = -1);
void ShowInformation(TQoMemorySession* session, const std::string& text, bool force = false,
                     bool withDocumentName = false, bool offerNotShowAgain = false, ISessionForm* owner = nullptr,
                     bool autoClose = false);
// The time-stamp credit in a two-column list box.
void ShowTimestampInfo(TQoMemorySession* session, const TTimestampEnquiry& credit, bool force = false);
// A PKCS#11 failure as a warning, never forced: the PIN and PUK conditions by their device codes (the PUK ones
// while the PUK is entered), any other with its message and return value under code 1000.
void ShowPKCS11Error(TQoMemorySession* session, std::string_view message, unsigned long returnValue, bool pukFlag);

} // namespace qo
