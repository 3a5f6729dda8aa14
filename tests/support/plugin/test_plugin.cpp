/*
 * Implements the test plugin's factory. Each object it makes lives in a file-local list until its
 * Release removes it, and the live-count export answers that list's size, so tests can see whether
 * the host released what it made.
 */
#include "support/plugin/test_plugin.h"

#include <cstring>
#include <list>

namespace {

// The objects handed out and not yet released; a list keeps their addresses stable.
std::list<QoPluginObject> objects;

void Release(QoPluginObject* self) {
    objects.remove_if([self](const QoPluginObject& object) { return &object == self; });
}

int Answer(QoPluginObject*) {
    return 42;
}

const TestPluginFunctions kFunctions = {{Release}, Answer};

} // namespace

extern "C" __attribute__((visibility("default"))) int QoPluginCreateObject(const char* classId,
                                                                           QoPluginObject** object) {
    // Null arguments or any other class id answer 1 and leave *object untouched.
    if (!classId || !object || std::strcmp(classId, kTestPluginClassId) != 0) {
        return 1;
    }
    *object = &objects.emplace_back(QoPluginObject{&kFunctions.base});
    return 0;
}

extern "C" __attribute__((visibility("default"))) int QoTestPluginLiveObjects() {
    return static_cast<int>(objects.size());
}
