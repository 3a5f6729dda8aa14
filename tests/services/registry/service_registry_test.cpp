/*
 * Tests the service registry `TQOServices`: how it loads services from an INI file or a registry
 * store, keeps services added by code, reloads, reads and writes values, and counts by class. The
 * fixture writes `Services.ini` into the program folder of a settings environment. It builds each
 * registry over a fake setting session and the shared service type table. Most tests follow the
 * same steps: write the store, load a registry, then compare an ordered list of "section:class"
 * strings or single item properties. The session supplies parameters that override stored values,
 * and the settings environment supplies the log text that some tests search.
 */
#include "services/registry/service_registry.h"

#include "common/qo_exception.h"
#include "common/stored_data_codec.h"
#include "platform/registry_hive.h"
#include "services/archive/dossiva_service.h"
#include "services/catalogue/service_type_table.h"
#include "services/registration/orvanta_ra_service.h"
#include "services/registry/service_factory.h"
#include "services/registry/web_service.h"
#include "services/remote_signing/cosign_service.h"
#include "services/remote_signing/dadiz_service.h"
#include "services/remote_signing/decrypt_biometric_service.h"
#include "services/remote_signing/orvanta_sign_service.h"
#include "support/file_fixtures.h"
#include "support/settings_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qo {
namespace {

namespace fs = std::filesystem;

class ServiceRegistryTest : public testing::Test {
protected:
    // The INI store lives in the program folder, and tests compare its bytes exactly after writes.
    fs::path IniFile() const { return fs::path(settings_.ProgramFolder()) / "Services.ini"; }
    void WriteIni(const std::string& text) const { test::WriteFileBytes(IniFile(), text); }
    // Each call builds a fresh registry that reads the store as it is at that moment, so tests
    // write the file first.
    std::unique_ptr<TQOServices> Load(TStoreKind kind = skIniFile) {
        return std::make_unique<TQOServices>(&session_, kind, ServiceTypeTable());
    }
    // Joining the section name with the class name lets one vector comparison check order, names
    // and chosen classes together.
    static std::vector<std::string> Names(const TQOServices& services) {
        std::vector<std::string> names;
        for (const auto& service : services.Items()) {
            names.push_back(service->Name() + ":" + std::string(service->Class().Name));
        }
        return names;
    }

    test::SettingsEnvironment settings_;
    test::FakeSettingSession session_;
};

// Unknown ids and sections with no Id make no item, while the rest keep file order; "Upper" shows
// that an id in capitals still matches its row.
TEST_F(ServiceRegistryTest, SectionsLoadTheClassOfTheirIdInFileOrder) {
    WriteIni("[Archive]\nId=com.orvanta.dossiva\n"
             "[Upper]\nId=COM.ORVANTA.CA.SIGN\nUrl=https://sign.example/ws\n"
             "[CoSignA]\nId=it.ferrovent.cosign\n"
             "[CoSignB]\nId=com.orvanta.ca.cosign\n"
             "[Unknown]\nId=com.example.other\n"
             "[NoId]\nUrl=https://x.example/\n"
             "[Decrypt]\nId=com.orvanta.ca.decrypt\n"
             "[DaDiz]\nId=com.pellamar.dadiz.utils\n"
             "[Auto]\nId=com.orvanta.ca.automaticsign\n");
    const auto services = Load();
    EXPECT_EQ(Names(*services),
              (std::vector<std::string>{"Archive:TQOServiceDossiva", "Upper:TQOServiceOrvantaSign",
                                        "CoSignA:TQOServiceCoSign", "CoSignB:TQOServiceCoSign",
                                        "Decrypt:TQOServiceDecryptBiometricData", "DaDiz:TQOServiceDaDizUtils",
                                        "Auto:TQOServiceOrvantaAutomaticSign"}));
    // Index 1 is Upper, and index 6 below is Auto rather than 8, because the skipped sections take
    // no slots.
    const auto& upper = *services->GetItem(1);
    EXPECT_EQ(upper.Id(), "COM.ORVANTA.CA.SIGN");
    EXPECT_EQ(upper.Url(), "https://sign.example/ws");
    // Services read from the store are marked as not added by code, unlike those passed to
    // AddService.
    EXPECT_FALSE(upper.AddedByCode());
    // These checks follow the class chain: the Orvanta sign class derives from the HSM sign
    // service, automatic sign derives from Orvanta sign, and Dossiva is no HSM service.
    EXPECT_TRUE(upper.InheritsFrom(TQOHSMSignService::ClassInfo));
    EXPECT_TRUE(services->GetItem(6)->InheritsFrom(TQOServiceOrvantaSign::ClassInfo));
    EXPECT_FALSE(services->GetItem(0)->InheritsFrom(TQOHSMBaseService::ClassInfo));
}

// The keys are written as zeta, Alpha, beta, yet both registry store kinds list them
// alphabetically; here both kinds read the same CurrentUser key.
TEST_F(ServiceRegistryTest, RegistryStoreListsSubkeysWithoutRegardToCase) {
    platform::RegistryHive hive = platform::OpenHive(platform::RegistryRoot::CurrentUser);
    for (const char* name : {"zeta", "Alpha", "beta"}) {
        hive.WriteString(std::string("Software\\Orvanta\\Quillora\\Services\\") + name, "Id", "com.orvanta.ca.sign");
    }
    for (const TStoreKind kind : {skSharedRegistry, skProgramRegistry}) {
        EXPECT_EQ(Names(*Load(kind)),
                  (std::vector<std::string>{"Alpha:TQOServiceOrvantaSign", "beta:TQOServiceOrvantaSign",
                                            "zeta:TQOServiceOrvantaSign"}));
    }
    // The INI store ignores the registry keys, and with no `Services.ini` it loads nothing.
    EXPECT_EQ(Load(skIniFile)->Count(), 0);
}

TEST_F(ServiceRegistryTest, ReloadKeepsCodeAddedFirstAndHeldServicesUsable) {
    WriteIni("[Sign]\nId=com.orvanta.ca.sign\nUrl=https://a.example/\nLogActive=1\n");
    const auto services = Load();
    // The brace list gives name, class and URL; the name also serves as the Id of a service added
    // by code.
    const auto added = services->AddService({"ORVANTARA", &TQOServiceOrvantaRA::ClassInfo, "https://ra.example/"});
    ASSERT_TRUE(added);
    EXPECT_TRUE(added->AddedByCode());
    EXPECT_EQ(added->Id(), "ORVANTARA");
    // FindService matches names without regard to case, and the held shared pointer keeps the
    // pre-reload object alive.
    const std::shared_ptr<TQOService> held = services->FindService("sign");

    WriteIni("[Sign]\nId=com.orvanta.ca.sign\nUrl=https://b.example/\nLogActive=0\n[Other]\nId=com.orvanta.dossiva\n");
    // Reload rebuilds the loaded items from the store, but code-added services stay ahead of them,
    // keeping their position and identity.
    services->Reload();
    EXPECT_EQ(Names(*services), (std::vector<std::string>{"ORVANTARA:TQOServiceOrvantaRA", "Sign:TQOServiceOrvantaSign",
                                                          "Other:TQOServiceDossiva"}));
    EXPECT_EQ(services->GetItem(0), added);
    // Sign is a new object after reload, and it carries the rewritten URL.
    EXPECT_NE(services->FindService("Sign"), held);
    EXPECT_EQ(services->FindService("Sign")->Url(), "https://b.example/");
    // The holder's service still reads its section, as it is now.
    EXPECT_EQ(held->Url(), "https://a.example/");
    // The held service keeps the URL it was loaded with, yet IsLogActive reads the store now, so
    // LogActive=0 gives false.
    EXPECT_FALSE(held->IsLogActive());
    // With the second argument true, only code-added services are searched, so the store's Sign is
    // not found.
    EXPECT_EQ(services->FindService("orvantara", true), added);
    EXPECT_EQ(services->FindService("Sign", true), nullptr);
}

// A name is refused only if a loaded item has it, in any case; a section skipped for its unknown
// id blocks nothing.
TEST_F(ServiceRegistryTest, AddServiceIsRefusedOnlyForANameTheRegistryHolds) {
    WriteIni("[Loaded]\nId=com.orvanta.ca.sign\n[Ignored]\nId=com.example.none\n");
    const auto services = Load();
    EXPECT_EQ(services->AddService({"LOADED", &TQOServiceOrvantaRA::ClassInfo, ""}), nullptr);
    // Count is still 1: the Ignored section made no item and the refused add added none.
    EXPECT_EQ(services->Count(), 1);
    EXPECT_NE(settings_.LogText().find("already holds a service named \"LOADED\""), std::string::npos);
    // Once Ignored is added by code, the lower-case "ignored" clashes with it and is refused.
    EXPECT_NE(services->AddService({"Ignored", &TQOServiceOrvantaRA::ClassInfo, ""}), nullptr);
    EXPECT_EQ(services->AddService({"ignored", &TQOServiceCoSign::ClassInfo, ""}), nullptr);
    EXPECT_EQ(services->Count(), 2);
    // Adding with the HSM decrypt service class throws instead of returning null.
    EXPECT_THROW(services->AddService({"Abstract", &TQOHSMDecryptService::ClassInfo, ""}), QOException);
}

// Parameters are named "Section.Key" in any case and are looked up before the store; even an empty
// parameter wins over the stored "stored".
TEST_F(ServiceRegistryTest, ReadValueTakesTheParameterFirstAndNeverCaches) {
    WriteIni("[Sign]\nId=com.orvanta.ca.sign\nUrl=https://a.example/\nUsername=stored\nDisabled=0\n");
    session_.SetParam("sign.Username", "");
    session_.SetParam("SIGN.disabled", "1");
    session_.SetParam("Sign.Url", "https://param.example/");
    const auto services = Load();
    const auto service = services->FindService("Sign");
    EXPECT_EQ(service->ReadValue("Username"), "");
    // The parameter Disabled=1 overrides the stored 0.
    EXPECT_TRUE(service->IsDisabled());
    // Url does not take the parameter and returns the stored value.
    EXPECT_EQ(service->Url(), "https://a.example/");
    EXPECT_EQ(service->ReadValue("Missing"), "");
    // The store is rewritten after loading, and ReadValue sees the new key, so values are read on
    // each call rather than kept.
    WriteIni("[Sign]\nId=com.orvanta.ca.sign\nLogActive=1\n");
    EXPECT_EQ(service->ReadValue("LogActive"), "1");
}

TEST_F(ServiceRegistryTest, WriteValueWritesEveryRealChangeAndCreatesNoStore) {
    {
        // A code-added service has no section: WriteValue creates no file, and the store reports
        // itself not writable.
        const auto services = Load();
        ASSERT_TRUE(services->AddService({"Coded", &TQOServiceOrvantaRA::ClassInfo, ""}));
        services->FindService("Coded")->WriteValue("Username", "mario");
        EXPECT_FALSE(fs::exists(IniFile()));
        EXPECT_FALSE(services->IsStoreWritable());
    }
    WriteIni("[Sign]\nId=com.orvanta.ca.sign\nUsername=mario\n");
    const auto services = Load();
    const auto service = services->FindService("Sign");
    // A change in case alone still counts as a change and is written.
    service->WriteValue("Username", "Mario");
    EXPECT_EQ(service->ReadValue("Username"), "Mario");
    service->WriteValue("NewKey", "x");
    // Existing keys are updated in place, and a new key is appended at the end of its section.
    EXPECT_EQ(test::ReadFileBytes(IniFile()), "[Sign]\nId=com.orvanta.ca.sign\nUsername=Mario\nNewKey=x\n");
}

// Expected counts, traced from the file: A and B are sign services, with B disabled; C is Dossiva
// and D is decrypt. HSM sign gives 2, or 1 enabled. HSM base enabled gives A and D. Automatic sign
// gives 0, because a base class is not counted as its subclass. Content management plus HSM
// decrypt gives C and D.
TEST_F(ServiceRegistryTest, CountOfFiltersByClassAndEnabledState) {
    WriteIni("[A]\nId=com.orvanta.ca.sign\n[B]\nId=com.orvanta.ca.sign\nDisabled=1\n"
             "[C]\nId=com.orvanta.dossiva\n[D]\nId=com.orvanta.ca.decrypt\n");
    const auto services = Load();
    struct Case {
        TQOServiceClassArray classes;
        bool enabledOnly;
        int count;
    };
    const Case cases[] = {
        {{}, false, 4},
        {{}, true, 3},
        {{&TQOHSMSignService::ClassInfo}, false, 2},
        {{&TQOHSMSignService::ClassInfo}, true, 1},
        {{&TQOHSMBaseService::ClassInfo}, true, 2},
        {{&TQOServiceOrvantaAutomaticSign::ClassInfo}, false, 0},
        {{&TQOContentManagementService::ClassInfo, &TQOHSMDecryptService::ClassInfo}, false, 2},
    };
    for (const Case& c : cases) {
        // The streamed size and flag identify which case failed.
        EXPECT_EQ(services->CountOf(c.classes, c.enabledOnly), c.count) << c.classes.size() << c.enabledOnly;
    }
    // CountOf only filters; Count still reports all four items.
    EXPECT_EQ(services->Count(), 4);
}

// The registry knows the kinds of its table only: type ids compare without regard to case, the first row that
// matches wins, and an id in no row makes nothing.
TEST_F(ServiceRegistryTest, TheStoreMakesTheKindsOfTheRegistrysTypeTable) {
    // The two rows differ only in case, so FindClass must return the first row's class.
    const TServiceInfo types[] = {
        {"com.example.web", &TQOWebService::ClassInfo, ""},
        {"COM.EXAMPLE.WEB", &TQOServiceOrvantaRA::ClassInfo, ""},
    };
    EXPECT_EQ(TQOServiceFactory::FindClass(types, "Com.Example.Web"), &TQOWebService::ClassInfo);
    EXPECT_EQ(TQOServiceFactory::FindClass(types, ""), nullptr);
    WriteIni("[Web]\nId=com.example.WEB\n[Sign]\nId=com.orvanta.ca.sign\n");
    // This registry uses the two-row table, so the Sign section's id finds no row and loads
    // nothing.
    TQOServices services(&session_, skIniFile, types);
    EXPECT_EQ(Names(services), (std::vector<std::string>{"Web:TQOWebService"}));
    // Called directly with these arguments, CreateFromStore also returns null.
    EXPECT_EQ(TQOServiceFactory::CreateFromStore(&session_, services, "", "com.orvanta", "X"), nullptr);
}

} // namespace
} // namespace qo
