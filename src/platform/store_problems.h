#pragma once

#include <functional>
#include <string>

namespace qo::platform {

// What the stores read past rather than stop at: a file that cannot be read or parsed (its values read as
// missing) and a value line that is skipped. The platform cannot reach the program log, so the settings
// module registers where these go once the log is ready. Until then each report goes to stderr and waits
// (at most kHeldStoreProblems of them) to be handed to the target when one is registered.
using StoreProblemTarget = std::function<void(const std::string& text)>;

inline constexpr std::size_t kHeldStoreProblems = 100;

// Registers the target (nothing: back to holding) and hands it the reports that were held.
void SetStoreProblemTarget(StoreProblemTarget target);

void ReportStoreProblem(const std::string& text);

// Tests run many cases in one process: each starts with no target and nothing held, so that no case is handed
// another's reports. The program never calls it.
void ForgetStoreProblemsForTesting();

} // namespace qo::platform
