#include "app/command_line.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace qo {

namespace {

std::atomic<bool> registrationOfficeMode{false};

bool IsSwitch(const std::string& parameter) {
    static constexpr char kName[] = "LAR";
    if (parameter.size() != 4 || (parameter[0] != '-' && parameter[0] != '/')) {
        return false;
    }
    return std::equal(parameter.begin() + 1, parameter.end(), kName,
                      [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
}

} // namespace

bool HasRegistrationOfficeSwitch(const std::vector<std::string>& parameters) {
    return std::any_of(parameters.begin(), parameters.end(), IsSwitch);
}

bool RegistrationOfficeMode() { return registrationOfficeMode; }

void SetRegistrationOfficeMode(bool on) { registrationOfficeMode = on; }

} // namespace qo
