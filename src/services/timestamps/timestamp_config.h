#pragma once

#include "common/timestamp_info.h"

#include <functional>
#include <string>

namespace qo {

class TQoMemorySession;

// The data module's credit enquiry, which the time-stamp dialog's count button runs (services do not reach
// the data module): fills the credit of the account; a failed enquiry leaves it as it was.
using TTimestampCreditEnquiry = std::function<void(const std::string& url, const std::string& user,
                                                   const std::string& password, TTimestampEnquiry& credit)>;

// Fills config with the time-stamp service of one signature; false when no usable answer came.
//  1. The setting Timestamp/UrlTsa or the parameter UrlTSA is "@LOCALCLOCK" (any case): the address is the
//     parameter, else the setting; user and password stay.
//  2. A silent session (LogFileName) without "BiometricData": the parameters' three values when UrlTSA is set,
//     else the settings'; with no address at all, the line "Url della TSA per le marche temporali mancante."
//     goes to the parameters' log and the answer is false.
//  3. persist already set: config stays as it is.
//  4. Timestamp/NoParams with a known address: the parameters' or the settings' values, without a dialog.
//  5. The time-stamp dialog, filled from config (when it has a user), else from the parameters (when UrlTSA is
//     set), else from the settings. Cancel: false, nothing written. OK: Timestamp/NoParams is written, and
//     with "Non richiedere più" also the three values (the password in its stored form); config takes the
//     edits, persist the persist box when askPersist, else true.
bool GetTimestampConfig(TQoMemorySession& session, TTimestampConfig& config, bool askPersist, bool& persist,
                        const TTimestampCreditEnquiry& creditEnquiry);

// The dialog's count button: the credit of the account through the enquiry, shown as the credit box when it
// names the account and otherwise as the dialog's "IDS_0" information; both forced with "BiometricData".
void ShowTimestampCredit(TQoMemorySession& session, const std::string& url, const std::string& user,
                         const std::string& password, const TTimestampCreditEnquiry& creditEnquiry);

} // namespace qo
