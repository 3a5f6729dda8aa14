/*
 * Checks how service pins are normalised, read from the machine hive under the installation key,
 * and matched against a certificate. A service pin is a SHA-1 certificate thumbprint written as 40
 * hexadecimal digits. The settings fixture supplies the hives and the log that the code writes to.
 * A check against an empty pin list never matches.
 */
#include "common/service_pins.h"

#include "common/installation_values.h"
#include "platform/registry_hive.h"
#include "support/settings_fixture.h"
#include "support/test_pki.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qo {
namespace {

using platform::OpenHive;
using platform::RegistryRoot;

// This is the uppercase form that every accepted spelling below must normalise to. The failing
// cases derive 39 digits, 41 digits, and 39 digits plus a non-hexadecimal letter from it.
constexpr char kPin[] = "0123456789ABCDEF0123456789ABCDEF01234567";

TEST(ServicePinsTest, APinIsFortyHexadecimalDigitsInAnyCaseWithBlanksAndColonsIgnored) {
    struct Case {
        std::string text;
        std::string pin;
    } const cases[]{
        {kPin, kPin},
        {"01:23:45:67:89:ab:cd:ef:01:23:45:67:89:AB:CD:EF:01:23:45:67", kPin},
        {" 0123 4567 89ab cdef 0123 4567 89ab cdef 0123 4567 ", kPin},
        {std::string(kPin).substr(1), ""},
        {std::string(kPin) + "8", ""},
        {std::string(kPin).substr(1) + "g", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormaliseServicePin(c.text), c.pin) << c.text;
    }
}

TEST(ServicePinsTest, OnlyValidPinsOfTheMachineHiveCountAndTheCheckFailsClosed) {
    test::SettingsEnvironment settings;
    test::TestPki pki;
    const test::TestIdentity server = pki.Issue({});
    const std::string thumbprint = CertificateThumbprint(server.certificate.get());
    // Pins are compared to this thumbprint, so it must have the same 40-character shape as a
    // normalised pin.
    ASSERT_EQ(thumbprint.size(), 40u);

    EXPECT_TRUE(ReadServicePins().empty());
    EXPECT_FALSE(MatchesServicePin(server.certificate.get(), ReadServicePins())) << "no pins: nothing is trusted";

    OpenHive(RegistryRoot::CurrentUser).WriteString(kInstallationKeyPath, kInstallationServicePin1, thumbprint);
    EXPECT_TRUE(ReadServicePins().empty()) << "the user's hive is never read";

    std::string lower = thumbprint;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The invalid value in the first slot is logged and skipped. The lowercase thumbprint in the
    // second slot is read back in uppercase, so the list holds exactly the server's thumbprint.
    OpenHive(RegistryRoot::LocalMachine).WriteString(kInstallationKeyPath, kInstallationServicePin1, "not a pin");
    OpenHive(RegistryRoot::LocalMachine).WriteString(kInstallationKeyPath, kInstallationServicePin2, lower);
    EXPECT_EQ(ReadServicePins(), std::vector<std::string>{thumbprint});
    EXPECT_TRUE(MatchesServicePin(server.certificate.get(), ReadServicePins()));
    // The issuing CA's certificate has a different thumbprint, so only the pinned leaf matches,
    // not its issuer.
    EXPECT_FALSE(MatchesServicePin(pki.Ca().certificate.get(), ReadServicePins()));
    EXPECT_THAT(settings.LogText(), testing::HasSubstr("ServicePin1 is no SHA-1 thumbprint"));
}

} // namespace
} // namespace qo
