/*
 * Tests for the DaDiz signing service, which loads a signing component from a library in the
 * program folder, passes it an XML configuration, and gets certificates and signatures back. A
 * test plugin provides the component: InstallComponent copies it into the program folder, loads
 * it, and gives it the holder's certificate and private key. The plugin's exports let tests read
 * the last configuration it received or make it fail. The credentials hook records each prompt and
 * answers from answer_, or cancels when answer_ is empty. The cases cover configuration, digest
 * info, where the library may come from, and errors and cancels.
 */
#include "services/remote_signing/dadiz_service.h"

#include "common/installation_values.h"
#include "common/qo_exception.h"
#include "common/scope_exit.h"
#include "core/messages/message_layer.h"
#include "core/texts/message_texts.h"
#include "devices/cards/certificate_store.h"
#include "platform/program_file.h"
#include "platform/registry_hive.h"
#include "services/catalogue/service_type_table.h"
#include "services/registry/service_links.h"
#include "services/registry/service_registry.h"
#include "support/file_fixtures.h"
#include "support/plugin/dadiz_plugin.h"
#include "support/plugin/test_plugin.h"
#include "support/session_environment.h"
#include "support/temp_environment.h"
#include "support/test_pki.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>

namespace qo {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Registry key for the component's class registration; its unnamed default value is written with
// the library file name.
constexpr char kRegisteredClassKey[] =
    "Software\\Classes\\CLSID\\{7AD220F3-4629-486E-9764-69F1179B2F59}\\InprocServer32";

std::string Sha256(const std::string& data) {
    std::string hash(32, '\0');
    unsigned int size = 0;
    EVP_Digest(data.data(), data.size(), reinterpret_cast<unsigned char*>(hash.data()), &size, EVP_sha256(), nullptr);
    return hash;
}

// True when the signature is an RSA PKCS#1 v1.5 SHA-256 signature of the data under the certificate's key.
bool VerifiesAsSha256(const test::TestIdentity& identity, const std::string& data, const std::string& signature) {
    EvpMdCtxPtr context(EVP_MD_CTX_new());
    EVP_PKEY* key = X509_get0_pubkey(identity.certificate.get());
    return EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) == 1 &&
           EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

// The names and texts of the configuration document's elements, in order.
std::vector<std::pair<std::string, std::string>> ConfigElements(const std::string& text) {
    pugi::xml_document document;
    // Text that does not parse fails the test and yields an empty list.
    EXPECT_TRUE(document.load_string(text.c_str())) << text;
    std::vector<std::pair<std::string, std::string>> elements;
    for (const pugi::xml_node child : document.child("Config").children()) {
        elements.emplace_back(child.name(), child.text().get());
    }
    return elements;
}

class DaDizServiceTest : public testing::Test {
protected:
    // The program file path is set inside the settings' program folder, where the service then
    // looks for its library. The destructor resets that path and clears the hook, whose lambda
    // captures this. Returning false from the hook is a cancel, which happens when answer_ is
    // empty.
    DaDizServiceTest() {
        platform::SetProgramFilePathForTesting(environment_.Settings().ProgramFolder() + "qoca");
        ServiceLinks().AskRemoteServiceCredentials = [this](TQoMemorySession*, const TQOHSMCredentialsUI& ui,
                                                            TQOHSMCredentials& credentials) {
            asked_.push_back(ui);
            if (!answer_) {
                return false;
            }
            credentials.User = answer_->first;
            credentials.Password = answer_->second;
            return true;
        };
    }
    ~DaDizServiceTest() override {
        ServiceLinks().AskRemoteServiceCredentials = nullptr;
        platform::SetProgramFilePathForTesting("");
    }

    // Copies the test component into the program folder and hands it the holder's certificate and key.
    void InstallComponent(bool pem = false) {
        // copy_file throws when the target already exists, so a test may install the component
        // only once.
        std::filesystem::copy_file(QOCA_TEST_DADIZ_PLUGIN,
                                   environment_.Settings().ProgramFolder() + "libqotestdadiz.so");
        library_ = TPluginLibrary::Load(kTestDaDizFileName);
        const std::string certificate = pem ? holder_.CertificatePem() : BytesToString(holder_.CertificateDer());
        // The certificate goes over as DER by default, or as PEM when pem is set. Its length is
        // passed explicitly because DER can contain zero bytes.
        Export<TestDaDizSetIdentity>(kTestDaDizSetIdentitySymbol)(certificate.data(), certificate.size(),
                                                                  holder_.PrivateKeyPem().c_str());
    }
    // Looks up an export of the loaded library and casts it to F; a missing symbol fails the test
    // and returns null.
    template <typename F> F Export(const char* name) {
        const auto function = reinterpret_cast<F>(library_->Symbol(name));
        EXPECT_TRUE(function) << name;
        return function;
    }
    std::string LastConfiguration() { return Export<TestDaDizLastConfiguration>(kTestDaDizLastConfigurationSymbol)(); }

    // Rewrites Services.ini with a fixed Id and Url plus the given keys and rebuilds the registry,
    // so each call returns a new service object.
    std::shared_ptr<TQOServiceDaDizUtils> Service(const std::string& keys) {
        test::WriteFileBytes(environment_.Settings().ProgramFolder() + "Services.ini",
                             "[DaDiz]\nId=com.pellamar.dadiz.utils\nUrl=https://hsm.example/dadiz\n" + keys);
        services_ = std::make_unique<TQOServices>(&environment_.Session(), skIniFile, ServiceTypeTable());
        return std::dynamic_pointer_cast<TQOServiceDaDizUtils>(services_->FindService("DaDiz"));
    }

    test::SessionEnvironment environment_;
    std::unique_ptr<TQOServices> services_;
    test::TestPki pki_;
    // pki_ is declared before holder_ because members are initialized in declaration order.
    test::TestIdentity holder_ = pki_.Issue({});
    std::shared_ptr<TPluginLibrary> library_;
    // Tests replace this answer to give other credentials, or reset it to make the prompt cancel.
    std::optional<std::pair<std::string, std::string>> answer_ = std::pair<std::string, std::string>("alias-1", "4711");
    std::vector<TQOHSMCredentialsUI> asked_;
};

// The configuration holds the URL, the answered alias, the default environment, the section's Pin,
// and the answered PIN as SignerPin, followed by fixed encodings and algorithm. The signature must
// verify as SHA-256 over the original data.
TEST_F(DaDizServiceTest, SignsTheDigestInfoOfTheHashWithTheAliasAndPinsAsked) {
    InstallComponent();
    const auto service = Service("LibName=qotestdadiz.dll\nPin=setup-pin\nLogActive=1\n");
    ASSERT_TRUE(service);

    TQOMemoryCertificateStore store;
    ASSERT_TRUE(service->LoadCertificates(store));
    ASSERT_EQ(store.Count(), 1u);
    EXPECT_EQ(store.Certificate(0).SaveToDer(), holder_.CertificateDer());
    // A successful load here still leaves CertificatesLoaded false.
    EXPECT_FALSE(service->CertificatesLoaded());
    const std::string configuration = LastConfiguration();
    EXPECT_TRUE(configuration.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << configuration;
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Url", "https://hsm.example/dadiz"},
        {"Alias", "alias-1"},
        {"Environment", "default"},
        {"Pin", "setup-pin"},
        {"SignerPin", "4711"},
        {"SignedDigestEncoding", "3"},
        {"CertificateEncoding", "1"},
        {"Algorithm", "0"},
    };
    EXPECT_EQ(ConfigElements(configuration), expected);

    const std::string data = "documento da firmare";
    service->SetSigningCertificate(store.Certificate(0));
    std::string signature;
    ASSERT_TRUE(service->SignHash(Sha256(data), signature));
    EXPECT_TRUE(VerifiesAsSha256(holder_, data, signature));
    // Asked once, user and PIN under the service's own captions.
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].Fields, cfPassword);
    EXPECT_EQ(asked_[0].UserCaption, "Alias");
    EXPECT_EQ(asked_[0].PasswordCaption, "Pin");

    // New credentials change the kept document's elements in place.
    service->ClearCredentials();
    answer_ = {"alias-2", "9999"};
    ASSERT_TRUE(service->SignHash(Sha256(data), signature));
    const auto changed = ConfigElements(LastConfiguration());
    ASSERT_EQ(changed.size(), expected.size());
    EXPECT_EQ(changed[1], (std::pair<std::string, std::string>("Alias", "alias-2")));
    EXPECT_EQ(changed[4], (std::pair<std::string, std::string>("SignerPin", "9999")));
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_EQ(asked_[1].Fields, cfPassword);

    // LogActive=1 is set, yet neither answered PIN nor the section's Pin may appear in the log.
    const std::string log = environment_.ProgramLog();
    for (const char* secret : {"4711", "9999", "setup-pin"}) {
        EXPECT_THAT(log, Not(HasSubstr(secret)));
    }
}

// The component gets its certificate as PEM, and the store must still hold the same DER. An empty
// Pin takes the installation pin from the LocalMachine registry, and a set Pin wins over it. A
// blank Pin with no installation value stays empty, and Environment is default unless the section
// sets it.
TEST_F(DaDizServiceTest, ThePemCertificateAndTheInstallationPinWhenTheKeyIsBlank) {
    InstallComponent(true);
    struct Case {
        const char* keys;
        const char* installationPin;
        const char* pin;
        const char* environment;
    };
    const Case cases[] = {
        {"Pin=\nEnvironment=collaudo\n", "machine-pin", "machine-pin", "collaudo"},
        {"Pin=own\n", "machine-pin", "own", "default"},
        {"Pin= \n", nullptr, "", "default"},
    };
    platform::RegistryHive machine = platform::OpenHive(platform::RegistryRoot::LocalMachine);
    for (const Case& c : cases) {
        if (c.installationPin) {
            machine.WriteString(kInstallationKeyPath, kInstallationDaDizPin, c.installationPin);
        } else {
            machine.DeleteValue(kInstallationKeyPath, kInstallationDaDizPin);
        }
        const auto service = Service(std::string("LibName=qotestdadiz.dll\n") + c.keys);
        TQOMemoryCertificateStore store;
        ASSERT_TRUE(service->LoadCertificates(store)) << c.keys;
        ASSERT_EQ(store.Count(), 1u);
        EXPECT_EQ(store.Certificate(0).SaveToDer(), holder_.CertificateDer());
        const auto elements = ConfigElements(LastConfiguration());
        // Indices 2 and 3 are Environment and Pin, in the element order the first test checks.
        ASSERT_EQ(elements.size(), 8u);
        EXPECT_EQ(elements[2].second, c.environment) << c.keys;
        EXPECT_EQ(elements[3].second, c.pin) << c.keys;
    }
}

// MakeDigestInfo puts a fixed 19-byte prefix before the 32-byte hash, 51 bytes in all; hashes of
// 0, 20, 31, 33 or 64 bytes throw QOException.
TEST_F(DaDizServiceTest, TheDigestInfoIsTheSha256PrefixAndTheHash) {
    const std::string hash = Sha256("x");
    const std::string digestInfo = TQOServiceDaDizUtils::MakeDigestInfo(hash);
    ASSERT_EQ(digestInfo.size(), 51u);
    EXPECT_EQ(digestInfo.substr(0, 19),
              std::string("\x30\x31\x30\x0d\x06\x09\x60\x86\x48\x01\x65\x03\x04\x02\x01\x05\x00\x04\x20", 19));
    EXPECT_EQ(digestInfo.substr(19), hash);
    for (const std::size_t size : {0u, 20u, 31u, 33u, 64u}) {
        EXPECT_THROW(TQOServiceDaDizUtils::MakeDigestInfo(std::string(size, 'h')), QOException) << size;
    }
}

// Before installation the call throws with the program-folder path of the LibName value. The
// failure is not kept, so the same service loads once the component is installed.
TEST_F(DaDizServiceTest, ALibraryThatIsNotThereIsLookedForAgainAtTheNextUse) {
    const auto service = Service("LibName=qotestdadiz.dll\n");
    const std::string message =
        "Service library not found : " + environment_.Settings().ProgramFolder() + "qotestdadiz.dll";
    TQOMemoryCertificateStore store;
    try {
        service->LoadCertificates(store);
        FAIL() << "no library, no component";
    } catch (const QOException& error) {
        EXPECT_EQ(std::string(error.what()), message);
    }
    InstallComponent();
    EXPECT_TRUE(service->LoadCertificates(store));
    EXPECT_EQ(store.Count(), 1u);
}

TEST_F(DaDizServiceTest, ANameOutsideTheProgramFolderOrWithoutTheComponentIsRefused) {
    InstallComponent();
    // Each of the first five names is absolute, holds a separator, or starts with .., and is
    // refused as not found. A library that loads but lacks the DaDiz export gets the second
    // message.
    const std::pair<std::string, std::string> cases[] = {
        {"/x", "Service library not found : "},
        {"../x", "Service library not found : "},
        {"a/b", "Service library not found : "},
        {"..", "Service library not found : "},
        {"..qotestdadiz.dll", "Service library not found : "},
        {kTestPluginFileName, "Service library does not provide the DaDiz component: "},
    };
    // The plain test plugin is installed so that kTestPluginFileName names a real library without
    // the component.
    std::filesystem::copy_file(QOCA_TEST_PLUGIN, environment_.Settings().ProgramFolder() + "libqotestplugin.so");
    for (const auto& [name, start] : cases) {
        const auto service = Service("LibName=" + name + "\n");
        try {
            service->GetDaDiz();
            ADD_FAILURE() << name << " was accepted";
        } catch (const QOException& error) {
            // Only the not-found message puts the program folder before the name.
            const std::string where = start.starts_with("Service library not found")
                                          ? environment_.Settings().ProgramFolder()
                                          : std::string();
            EXPECT_EQ(std::string(error.what()), start + where + name);
        }
    }
}

// LD_LIBRARY_PATH points at a directory holding a working copy, and the names tried could be
// resolved by the dynamic loader there or among system libraries. Each must fail as not found in
// the program folder, where this test installs nothing.
TEST_F(DaDizServiceTest, TheLibraryIsAFileOfTheProgramFolderNeverOneTheLoaderFinds) {
    // A working component on the loader's path, and a system library: neither is in the program folder.
    const test::TempDir elsewhere;
    std::filesystem::copy_file(QOCA_TEST_DADIZ_PLUGIN, elsewhere.Path() / "libqotestdadiz.so");
    const char* before = std::getenv("LD_LIBRARY_PATH");
    // The old value is copied now because the pointer from getenv can be invalidated by setenv;
    // when the variable was unset, the restore unsets it again.
    const ScopeExit restore([saved = before ? std::optional<std::string>(before) : std::nullopt] {
        saved ? setenv("LD_LIBRARY_PATH", saved->c_str(), 1) : unsetenv("LD_LIBRARY_PATH");
    });
    ASSERT_EQ(setenv("LD_LIBRARY_PATH", elsewhere.Path().c_str(), 1), 0);
    for (const std::string name : {kTestDaDizFileName, "libqotestdadiz.so", "libz.so.1", "libz.so"}) {
        SCOPED_TRACE(name);
        const auto service = Service("LibName=" + name + "\n");
        try {
            service->GetDaDiz();
            ADD_FAILURE() << name << " was loaded";
        } catch (const QOException& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Service library not found : " + environment_.Settings().ProgramFolder() + name);
        }
    }
}

// With LibName empty, the library comes from the class registration. A value under the current
// user gives Class not registered, while the same value under LocalMachine lets signing work.
TEST_F(DaDizServiceTest, ABlankLibNameUsesTheClassTheMachineRegisters) {
    InstallComponent();
    const auto service = Service("LibName=\n");
    // A user cannot register a class.
    platform::OpenHive(platform::RegistryRoot::CurrentUser).WriteString(kRegisteredClassKey, "", kTestDaDizFileName);
    try {
        service->GetDaDiz();
        FAIL() << "no class registered";
    } catch (const QOException& error) {
        EXPECT_EQ(std::string(error.what()), "Class not registered: {7AD220F3-4629-486E-9764-69F1179B2F59}");
    }
    platform::OpenHive(platform::RegistryRoot::LocalMachine).WriteString(kRegisteredClassKey, "", kTestDaDizFileName);
    // Signing works here without a LoadCertificates call, because the certificate is set directly.
    service->SetSigningCertificate(TX509Certificate(X509Ptr(X509_dup(holder_.certificate.get()))));
    std::string signature;
    ASSERT_TRUE(service->SignHash(Sha256("d"), signature));
    EXPECT_TRUE(VerifiesAsSha256(holder_, "d", signature));
}

// The plugin is set to fail with a code and text, and both LoadCertificates and SignHash must
// throw a QOException carrying exactly those, with no dialog and the signature untouched. With
// answer_ reset the prompt cancels: the load returns false silently, while Sign returns false and
// shows the text looked up for kSignatureCancelledCode.
TEST_F(DaDizServiceTest, AComponentErrorReachesTheCallerWithItsCodeAndACancelStopsQuietly) {
    InstallComponent();
    const auto service = Service("LibName=qotestdadiz.dll\n");
    Export<TestDaDizFailWith>(kTestDaDizFailWithSymbol)(-2147023170, "HSM non raggiungibile");
    service->SetSigningCertificate(TX509Certificate(X509Ptr(X509_dup(holder_.certificate.get()))));
    TQOMemoryCertificateStore store;
    std::string signature = "unchanged";
    for (const bool signing : {false, true}) {
        try {
            // Both calls return bool, so one conditional expression can run either of them inside
            // the same try block.
            signing ? service->SignHash(Sha256("d"), signature) : service->LoadCertificates(store);
            ADD_FAILURE() << "the component failed";
        } catch (const QOException& error) {
            EXPECT_EQ(error.Code(), -2147023170);
            EXPECT_EQ(std::string(error.what()), "HSM non raggiungibile");
        }
    }
    EXPECT_EQ(signature, "unchanged");
    EXPECT_TRUE(environment_.Ui().MsgDialogs.empty());

    // Clearing credentials forces a new prompt, and the empty answer_ makes the hook cancel it.
    service->ClearCredentials();
    answer_.reset();
    EXPECT_FALSE(service->LoadCertificates(store));
    EXPECT_TRUE(environment_.Ui().MsgDialogs.empty());
    EXPECT_FALSE(service->Sign(Sha256("d"), signature));
    ASSERT_EQ(environment_.Ui().MsgDialogs.size(), 1u);
    EXPECT_EQ(environment_.Ui().MsgDialogs[0].Text,
              GetMessageTextByCode(&environment_.Session(), kSignatureCancelledCode, ""));
    EXPECT_EQ(signature, "unchanged");
}

} // namespace
} // namespace qo
