/*
 * Reads the registration-office switch from a command line and holds the mode of the whole run in
 * an atomic flag, so a thread other than the one that set it can read it.
 */
#include "app/command_line.h"

#include "common/text_utils.h"

#include <algorithm>
#include <atomic>

namespace qo {

namespace {

std::atomic<bool> registrationOfficeMode{false};

// One sign character, then "LAR" in any case: "-lar" and "/LAR" match; "--LAR", "-LARX" and "" do
// not.
bool IsSwitch(const std::string& parameter) {
    return !parameter.empty() && (parameter[0] == '-' || parameter[0] == '/') &&
           SameText(std::string_view(parameter).substr(1), "LAR");
}

} // namespace

bool HasRegistrationOfficeSwitch(const std::vector<std::string>& parameters) {
    return std::any_of(parameters.begin(), parameters.end(), IsSwitch);
}

bool RegistrationOfficeMode() {
    return registrationOfficeMode;
}

void SetRegistrationOfficeMode(bool on) {
    registrationOfficeMode = on;
}

} // namespace qo
