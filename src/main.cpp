// Entry point of qoca: brings the modules up in their fixed order, fixes the mode of the run from the
// command line, and takes the modules down again in reverse order.
#include "app/command_line.h"
#include "app/module_steps.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    try {
        qo::RunStartUpSteps();
        qo::SetRegistrationOfficeMode(qo::HasRegistrationOfficeSwitch(std::vector<std::string>(argv + 1, argv + argc)));
        qo::RunShutDownSteps();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "qoca: " << error.what() << '\n';
        qo::RunShutDownSteps();
        return 1;
    }
}
