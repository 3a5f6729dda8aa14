#pragma once

#include <string>
#include <vector>

namespace qo {

// True when the command line holds the switch of registration-office mode: a parameter made of "-" or "/"
// followed by "LAR", in any letter case. Nothing else on the command line is read.
bool HasRegistrationOfficeSwitch(const std::vector<std::string>& parameters);

// The mode of the whole run, fixed once by the entry point.
bool RegistrationOfficeMode();
void SetRegistrationOfficeMode(bool on);

} // namespace qo
