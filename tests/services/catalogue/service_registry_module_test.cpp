/*
 * Tests the service registry module that runs at program start. The fixture starts the module
 * before the session environment exists and writes five service sections into the current user's
 * registry hive. Each session's settings object then owns a registry built from those sections.
 * The tests check the HSM candidate lists that DeviceServiceLinks filters by class and by the
 * Disabled flag, including after sections change, and the by-name lookup that a device session
 * uses.
 */
#include "services/catalogue/service_registry_module.h"

#include "core/settings/setting_options.h"
#include "devices/cards/device_service_links.h"
#include "platform/registry_hive.h"
#include "services/registry/service_registry.h"
#include "services/remote_signing/hsm_services.h"
#include "services/remote_signing/orvanta_sign_service.h"
#include "support/session_environment.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

// The module's step runs before any session exists, as at program start.
struct ServiceRegistryModule {
    // Members are built in declaration order, so module_ starts before env_ creates the session
    // and shuts down only after env_ is destroyed.
    ServiceRegistryModule() { ServiceRegistryStartUp(); }
    ~ServiceRegistryModule() { ServiceRegistryShutDown(); }
};

class ServiceRegistryModuleTest : public testing::Test {
protected:
    ServiceRegistryModuleTest() {
        WriteSection("Zed", "com.orvanta.ca.sign", "0");
        WriteSection("alpha", "com.orvanta.ca.cosign", "0");
        WriteSection("Off", "com.orvanta.ca.sign", "1");
        WriteSection("Decrypt", "com.orvanta.ca.decrypt", "0");
        WriteSection("Archive", "com.orvanta.dossiva", "0");
    }
    // Each service is a key under the services path, holding its type id and a Disabled value
    // written as a string, with "1" meaning disabled.
    static void WriteSection(const std::string& name, const std::string& id, const std::string& disabled) {
        platform::RegistryHive hive = platform::OpenHive(platform::RegistryRoot::CurrentUser);
        const std::string key = "Software\\Orvanta\\Quillora\\Services\\" + name;
        hive.WriteString(key, "Id", id);
        hive.WriteString(key, "Disabled", disabled);
    }
    // The names keep the order in which HsmCandidates returns the services.
    std::vector<std::string> CandidateNames(const TQOServiceClassArray& classes) {
        std::vector<std::string> names;
        for (const auto& service : DeviceServiceLinks().HsmCandidates(env_.Session(), classes)) {
            names.push_back(service->ServiceName());
        }
        return names;
    }

    ServiceRegistryModule module_;
    test::SessionEnvironment env_;
};

TEST_F(ServiceRegistryModuleTest, EachSettingsObjectOwnsARegistryOfItsStore) {
    TQOServices* services = env_.Session().GetSettingOptions().Services();
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(services->Session(), &env_.Session());
    // All five sections count, including the disabled "Off" and the non-HSM "Archive".
    EXPECT_EQ(services->Count(), 5);
}

TEST_F(ServiceRegistryModuleTest, HsmCandidatesAreTheEnabledServicesOfTheClassesAfterAReload) {
    // An empty class list matches no service.
    EXPECT_TRUE(CandidateNames({}).empty());
    WriteSection("Late", "com.orvanta.ca.automaticsign", "0");
    // "Late" was written after the registry was built yet appears, and the log shows the count
    // rising to 6. "Off" is dropped as disabled and "Decrypt" as not of the sign class. The
    // remaining order alpha, Late, Zed ignores case, since a byte order would put "alpha" last.
    EXPECT_EQ(CandidateNames({&TQOHSMSignService::ClassInfo}), (std::vector<std::string>{"alpha", "Late", "Zed"}));
    EXPECT_NE(env_.ProgramLog().find("Services.Count=6"), std::string::npos);
    // Widening the classes to the HSM base class brings in "Decrypt", and "Archive" still stays
    // out.
    EXPECT_EQ(CandidateNames({&TQOHSMBaseService::ClassInfo, &TQOContentManagementService::ClassInfo}),
              (std::vector<std::string>{"alpha", "Decrypt", "Late", "Zed"}));
    // Disabling the three sign sections leaves no candidate, so each call rereads the Disabled
    // flags.
    WriteSection("Zed", "com.orvanta.ca.sign", "1");
    WriteSection("alpha", "com.orvanta.ca.sign", "1");
    WriteSection("Late", "com.orvanta.ca.sign", "1");
    EXPECT_TRUE(CandidateNames({&TQOHSMSignService::ClassInfo}).empty());
}

TEST_F(ServiceRegistryModuleTest, DeviceSessionsFindOnlyServicesThatHoldCredentials) {
    // The name match ignores case, so "zed" finds the "Zed" section.
    const auto found = DeviceServiceLinks().FindHsmService(env_.Session(), "zed");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->ServiceName(), "Zed");
    EXPECT_TRUE(found->IsSignService());
    EXPECT_FALSE(DeviceServiceLinks().FindHsmService(env_.Session(), "Decrypt")->IsCertificateService());
    // "Archive" exists but is not returned, and an unknown name also yields nullptr.
    EXPECT_EQ(DeviceServiceLinks().FindHsmService(env_.Session(), "Archive"), nullptr);
    EXPECT_EQ(DeviceServiceLinks().FindHsmService(env_.Session(), "Nobody"), nullptr);
}

} // namespace
} // namespace qo
