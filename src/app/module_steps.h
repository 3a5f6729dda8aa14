#pragma once

#include <span>
#include <string_view>

namespace qo {

// One module's start-up and shut-down steps. Either may be absent.
struct ModuleStep {
    std::string_view name;
    void (*startUp)();
    void (*shutDown)();
};

// Every module's steps, in the order in which they start up; they shut down in the reverse order.
// The one explicit list of the program: nothing relies on the order of static initialisers.
std::span<const ModuleStep> ModuleSteps();

// Runs every start-up step in order; a step that fails is rolled back by running the shut-down steps of
// the modules already started, and the failure passes to the caller.
void RunStartUpSteps();

// Runs the shut-down steps of the started modules, in reverse order. Safe to call more than once.
void RunShutDownSteps();

} // namespace qo
