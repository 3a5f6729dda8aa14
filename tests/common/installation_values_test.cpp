/*
 * Tests reading installation settings from the registry hives that platform::OpenHive gives access
 * to. The tests write values into a hive first and then read them back through
 * ReadStreamKeyMaterial or ReadRegistryIntegerDef.
 */
#include "common/installation_values.h"
#include "common/registry_read.h"

#include "platform/registry_hive.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

using platform::OpenHive;
using platform::RegistryRoot;

// The material must be exactly 140 hex digits in either case and yields 70 bytes; 138 or 142
// digits, or one non-hex digit, give no value. The first read expects an empty hive.
TEST(InstallationValues, StreamKeyMaterialFromTheMachineHive) {
    EXPECT_FALSE(ReadStreamKeyMaterial()) << "nothing configured";

    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {std::string(140, 'a'), true},
        {std::string(70, '0') + std::string(70, 'F'), true},
        {std::string(138, '0'), false},
        {std::string(142, '0'), false},
        {std::string(139, '0') + "g", false},
    };
    for (const Case& c : cases) {
        OpenHive(RegistryRoot::LocalMachine).WriteString(kInstallationKeyPath, kInstallationStreamKeyMaterial, c.text);
        const auto material = ReadStreamKeyMaterial();
        ASSERT_EQ(material.has_value(), c.valid) << c.text;
        if (material) {
            ASSERT_EQ(material->size(), 70u);
            // The first and last bytes show the decoding: "aa" gives 0xaa, and the mixed case
            // gives 0x00 first and 0xff last.
            EXPECT_EQ((*material)[0], c.text[0] == 'a' ? 0xaa : 0x00);
            EXPECT_EQ((*material)[69], c.text[0] == 'a' ? 0xaa : 0xff);
        }
    }
}

// Only the local machine hive is read, so a valid value under the current user yields nothing.
TEST(InstallationValues, UserHiveIsNeverConsulted) {
    OpenHive(RegistryRoot::CurrentUser)
        .WriteString(kInstallationKeyPath, kInstallationStreamKeyMaterial, std::string(140, 'a'));
    EXPECT_FALSE(ReadStreamKeyMaterial());
}

// A missing value gives the default. The DWORD 0xFFFFFFFF is read as a signed 32-bit -1, and a
// string value is ignored in favour of the default.
TEST(RegistryRead, IntegerWithDefault) {
    EXPECT_EQ(ReadRegistryIntegerDef(RegistryRoot::CurrentUser, "Software\\Orvanta", "PixelsPerInch", 96), 96);
    OpenHive(RegistryRoot::CurrentUser).WriteDword("Software\\Orvanta", "PixelsPerInch", 0xFFFFFFFF);
    EXPECT_EQ(ReadRegistryIntegerDef(RegistryRoot::CurrentUser, "Software\\Orvanta", "PixelsPerInch", 96), -1);
    OpenHive(RegistryRoot::CurrentUser).WriteString("Software\\Orvanta", "PixelsPerInch", "120");
    EXPECT_EQ(ReadRegistryIntegerDef(RegistryRoot::CurrentUser, "Software\\Orvanta", "PixelsPerInch", 96), 96)
        << "a text value is not an integer value";
}

} // namespace
} // namespace qo
