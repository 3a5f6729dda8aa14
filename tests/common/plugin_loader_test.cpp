/*
 * Tests loading plugin libraries and creating objects through a library's factory, using a test
 * plugin that exports a counter of its live objects. TPluginLibrary::Load accepts only bare names
 * of libraries it can find, and CreateComObjectFromDll reports success as a bool, filling the
 * object pointer only on success.
 */
#include "common/plugin_loader.h"

#include "common/qo_exception.h"
#include "support/plugin/test_plugin.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

TEST(PluginLoaderTest, CreatesObjectsThroughTheFactory) {
    const std::shared_ptr<TPluginLibrary> library = TPluginLibrary::Load(kTestPluginFileName);
    // QoTestPluginLiveObjects reports how many plugin objects currently exist, so the test can see
    // creation and release from the outside.
    const auto liveObjects = reinterpret_cast<TestPluginLiveObjects>(library->Symbol("QoTestPluginLiveObjects"));
    ASSERT_NE(liveObjects, nullptr);
    {
        TPluginObjectPtr object;
        ASSERT_TRUE(CreateComObjectFromDll(kTestPluginClassId, *library, object));
        ASSERT_NE(object, nullptr);
        // The object exposes its behaviour through a function table whose functions take the
        // object itself as their first argument.
        const auto* functions = reinterpret_cast<const TestPluginFunctions*>(object->functions);
        EXPECT_EQ(functions->Answer(object.get()), 42);
        EXPECT_EQ(liveObjects(), 1);
    }
    EXPECT_EQ(liveObjects(), 0); // the pointer's end released the object in the plugin
}

TEST(PluginLoaderTest, UnknownClassLeavesTheObjectUntouched) {
    const std::shared_ptr<TPluginLibrary> library = TPluginLibrary::Load(kTestPluginFileName);
    TPluginObjectPtr object;
    // A first successful call fills the pointer so the failing call can be seen to leave it as it
    // was.
    ASSERT_TRUE(CreateComObjectFromDll(kTestPluginClassId, *library, object));
    QoPluginObject* before = object.get();
    EXPECT_FALSE(CreateComObjectFromDll("{00000000-0000-0000-0000-000000000000}", *library, object));
    EXPECT_EQ(object.get(), before);
}

TEST(PluginLoaderTest, LibraryWithoutFactoryCreatesNothing) {
    // The C library is found on the system loader path and has no factory.
    const std::shared_ptr<TPluginLibrary> library = TPluginLibrary::Load("libc.so.6");
    TPluginObjectPtr object;
    EXPECT_FALSE(CreateComObjectFromDll(kTestPluginClassId, *library, object));
    EXPECT_EQ(object, nullptr);
}

// Empty names, "." and "..", any name containing a "/" (absolute or relative), and names that
// cannot be found all raise QOException.
TEST(PluginLoaderTest, OnlyBareNamesOfExistingLibrariesLoad) {
    const std::string refused[] = {"",
                                   ".",
                                   "..",
                                   "/usr/lib/x86_64-linux-gnu/libc.so.6",
                                   "../tests/libqotestplugin.so",
                                   "plugins/qotestplugin.dll",
                                   "no-such-plugin.dll"};
    for (const std::string& name : refused) {
        EXPECT_THROW(TPluginLibrary::Load(name), QOException) << name;
    }
}

} // namespace
} // namespace qo
