#pragma once

// The test plugin: one class whose objects answer a number and count how many of them are alive.

#include "common/plugin_abi.h"

inline constexpr const char* kTestPluginClassId = "{6A0C1B7E-3F52-4E1D-9C7A-2B8D4E6F1A03}";
// The file name the tests load; the build writes it beside the test programs.
inline constexpr const char* kTestPluginFileName = "qotestplugin.dll";

extern "C" {
struct TestPluginFunctions {
    QoPluginObjectFunctions base;
    int (*Answer)(QoPluginObject* self);
};
// Exported next to the factory, for the tests to watch releases.
typedef int (*TestPluginLiveObjects)();
}
