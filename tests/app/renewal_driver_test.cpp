// The renewal run by qoca-demo-driver, a process of its own, on a SoftHSM2 token behind the test shim and the
// fake registration service of this test process: killed with SIGKILL at chosen points and then run again, and
// two runs on one token at once.

#include "common/installation_values.h"
#include "devices/cards/pkcs11/pkcs11_module.h"
#include "devices/cards/pkcs11/pkcs11_session.h"
#include "devices/cards/pkcs11/token_objects.h"
#include "devices/cards/pkcs11/token_writing.h"
#include "platform/registry_hive.h"
#include "platform/unique_fd.h"
#include "support/fake_registration_service.h"
#include "support/loopback_server.h"
#include "support/softhsm.h"
#include "support/spawned_child.h"
#include "support/temp_environment.h"
#include "support/token_content.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qo {
namespace {

using platform::OpenHive;
using platform::RegistryRoot;
using testing::HasSubstr;

constexpr char kLabel[] = "Primo";
constexpr char kReader[] = "Lettore Primo";
constexpr char kUserPin[] = "12345678";
constexpr char kSoPin[] = "87654321";
constexpr char kSelfUser[] = "sportello";
constexpr char kSelfKey[] = "00112233445566778899aabbccddeeff";
// Longer than any run of the driver; only a broken run waits this long.
constexpr int kEventTimeoutMs = 90'000;

// What a run of the driver printed and how it ended.
struct DriverRun {
    int ExitCode = -1;
    std::string Output;
};

// An answer of the fake service held on its thread until the test lets it go (at the latest when the object
// goes, so that a failing test does not leave the service's thread waiting).
class HeldAnswer {
public:
    HeldAnswer() : heldFuture_(held_->get_future()), released_(release_.get_future().share()) {}
    ~HeldAnswer() { Release(); }
    HeldAnswer(const HeldAnswer&) = delete;
    HeldAnswer& operator=(const HeldAnswer&) = delete;

    std::function<void()> Hook() const {
        return [held = held_, released = released_] {
            held->set_value();
            released.wait();
        };
    }
    bool WaitHeld() {
        return heldFuture_.wait_for(std::chrono::milliseconds(kEventTimeoutMs)) == std::future_status::ready;
    }
    void Release() {
        if (!released) {
            released = true;
            release_.set_value();
        }
    }

private:
    std::shared_ptr<std::promise<void>> held_ = std::make_shared<std::promise<void>>();
    std::future<void> heldFuture_;
    std::promise<void> release_;
    std::shared_future<void> released_;
    bool released = false;
};

class RenewalDriverTest : public testing::Test {
protected:
    RenewalDriverTest() {
        softHsm_.InitToken(kLabel, kSoPin, kUserPin);
        shim_.Set(std::string("slot_description.") + kLabel, kReader);
        tls_.TrustTestCa();
        tls_.PinServer();
        fake_.Serve(tls_.Server);
        test::FakeRegistrationOptions options;
        options.User = kSelfUser;
        options.Password = kSelfKey;
        fake_.SetOptions(options);
        auto machine = OpenHive(RegistryRoot::LocalMachine);
        machine.WriteString(kInstallationKeyPath, kInstallationDefaultSelfServiceUser, kSelfUser);
        machine.WriteString(kInstallationKeyPath, kInstallationDefaultSelfServiceKey, kSelfKey);
        // The driver's settings: the shim as the middleware, the service at the fake.
        auto user = OpenHive(RegistryRoot::CurrentUser);
        user.WriteString("Software\\Orvanta\\Quillora\\Expert", "CardReader", "crPKCS11_INCARD");
        user.WriteString("Software\\Orvanta\\Quillora\\Expert", "DllPKCS11", test::P11Shim::ModulePath());
        user.WriteString("Software\\Orvanta\\Quillora\\Url", "DeviceManagerSelf", fake_.Url());
        ::setenv("QOCA_DEMO_PIN", kUserPin, 1);
        WriteCurrentCertificates();
    }

    template <typename Work> void OnToken(Work work) {
        auto module = Pkcs11ModuleRegistry::Acquire(test::P11Shim::ModulePath());
        Pkcs11Session session(module, module->SlotList(true).front(), true);
        session.Login(CKU_USER, kUserPin);
        work(session);
        session.Logout();
    }

    void WriteCurrentCertificates() {
        OnToken([&](Pkcs11Session& writer) {
            for (const auto& [id, keyUsage] :
                 {std::pair{"DS", "critical,nonRepudiation"}, std::pair{"CNS0", "critical,digitalSignature"}}) {
                test::TestCertificateOptions certificate;
                certificate.commonName = std::string("Mario Rossi ") + id;
                certificate.keyUsage = keyUsage;
                test::TokenKeyOptions options;
                options.CertificateId = options.KeyId = id;
                test::WriteIdentityToToken(writer, tls_.Pki.Issue(certificate), options);
            }
        });
    }

    std::unique_ptr<test::SpawnedChild> StartDriver() {
        return std::make_unique<test::SpawnedChild>(std::vector<std::string>{QOCA_DEMO_DRIVER, "--reader", kReader},
                                                    (scratch_.Path() / "driver.err").string());
    }

    static DriverRun Finish(test::SpawnedChild& driver) {
        DriverRun run;
        for (std::string line; driver.ReadLine(line);) {
            run.Output += line + "\n";
        }
        const int status = driver.Wait();
        run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    // The token is consistent: one certificate per purpose, each on the private key of its id, and one private
    // key per purpose.
    void ExpectConsistentToken() {
        OnToken([&](Pkcs11Session& session) {
            int privateKeys = 0;
            std::vector<std::string> certificateIds;
            for (const TokenObjectInfo& object : ListTokenObjects(session)) {
                if (object.Class == CKO_PRIVATE_KEY) {
                    ++privateKeys;
                } else if (object.Class == CKO_CERTIFICATE) {
                    certificateIds.push_back(object.Id);
                    const std::string der = session.GetAttributeBytes(object.Handle, CKA_VALUE);
                    auto bytes = reinterpret_cast<const unsigned char*>(der.data());
                    const X509Ptr certificate(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())));
                    EXPECT_TRUE(SignsFor(session, object.Id, certificate.get())) << object.Id;
                }
            }
            EXPECT_THAT(certificateIds, testing::UnorderedElementsAre("DS", "CNS0"));
            EXPECT_EQ(privateKeys, 2);
        });
    }

    // Whether the only private key of the id signs what the certificate verifies.
    static bool SignsFor(Pkcs11Session& session, const std::string& id, X509* certificate) {
        std::string idValue = id;
        const auto keys = FindObjectsOfClass(session, CKO_PRIVATE_KEY, {MakeAttribute(CKA_ID, idValue)});
        if (keys.size() != 1) {
            return false;
        }
        const std::string signature = SignSha256RsaOnToken(session, keys.front(), "probe");
        const EvpMdCtxPtr context(EVP_MD_CTX_new());
        return EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, X509_get0_pubkey(certificate)) ==
                   1 &&
               EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                                signature.size(), reinterpret_cast<const unsigned char*>("probe"), 5) == 1;
    }

    test::TempDir scratch_;
    test::SoftHsm softHsm_;
    test::P11Shim shim_{test::SoftHsm::ModulePath()};
    test::TestTlsIdentities tls_;
    test::FakeRegistrationService fake_{tls_.Pki};
};

// Where a renewal is interrupted.
enum class KillPoint { AfterKeyGeneration, AfterTheRequestsWereSent, DuringWriting };

class RenewalKilledTest : public RenewalDriverTest, public testing::WithParamInterface<KillPoint> {
protected:
    // Makes the shim stop the driver for good after the nth call of the function and answers the FIFO it
    // reports to.
    platform::UniqueFd BlockAfter(const std::string& function, int nth) {
        const std::string fifo = (scratch_.Path() / "blocked").string();
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        platform::UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        shim_.BlockAfterCall(function, nth, fifo);
        return reader;
    }

    // Waits until the shim reports the driver blocked, or the driver ends.
    static bool Blocked(const platform::UniqueFd& fifo, pid_t driver) {
        const platform::UniqueFd process(static_cast<int>(::syscall(SYS_pidfd_open, driver, 0)));
        pollfd waits[] = {{fifo.Get(), POLLIN, 0}, {process.Get(), POLLIN, 0}};
        if (::poll(waits, 2, kEventTimeoutMs) <= 0 || !(waits[0].revents & POLLIN)) {
            return false;
        }
        char line[128];
        return ::read(fifo.Get(), line, sizeof line) > 0;
    }
};

TEST_P(RenewalKilledTest, ASecondRunCompletesFromWhatTheServiceIssuedAndEveryCertificateMatchesItsKey) {
    if (GetParam() == KillPoint::AfterTheRequestsWereSent) {
        HeldAnswer answer;
        test::FakeRegistrationAnswer stateful;
        stateful.Stateful = true;
        fake_.Script("enrollCerts", stateful);
        stateful.BeforeAnswer = answer.Hook();
        fake_.Script("enrollCerts", stateful);
        auto driver = StartDriver();
        ASSERT_TRUE(answer.WaitHeld());
        driver->Kill();
    } else {
        // After both key pairs; or after the access token (the run's first object) and the signature
        // certificate.
        const std::string function =
            GetParam() == KillPoint::AfterKeyGeneration ? "C_GenerateKeyPair" : "C_CreateObject";
        const platform::UniqueFd fifo = BlockAfter(function, 2);
        auto driver = StartDriver();
        ASSERT_TRUE(Blocked(fifo, driver->Pid()));
        driver->Kill();
        shim_.Set("block_after." + function, "");
    }

    auto second = StartDriver();
    const DriverRun run = Finish(*second);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(fake_.FinalizedCount(), 1);
    ExpectConsistentToken();
}

INSTANTIATE_TEST_SUITE_P(KillPoints, RenewalKilledTest,
                         testing::Values(KillPoint::AfterKeyGeneration, KillPoint::AfterTheRequestsWereSent,
                                         KillPoint::DuringWriting),
                         [](const testing::TestParamInfo<KillPoint>& info) {
                             switch (info.param) {
                             case KillPoint::AfterKeyGeneration:
                                 return "AfterKeyGeneration";
                             case KillPoint::AfterTheRequestsWereSent:
                                 return "AfterTheRequestsWereSent";
                             case KillPoint::DuringWriting:
                                 return "DuringWriting";
                             }
                             return "";
                         });

TEST_F(RenewalDriverTest, OfTwoRenewalsOfOneTokenAtOnceOnlyOneRunsAndTheOtherTouchesNothing) {
    // The first run waits for its challenge while the second starts.
    HeldAnswer challenge;
    test::FakeRegistrationAnswer stateful;
    stateful.Stateful = true;
    stateful.BeforeAnswer = challenge.Hook();
    fake_.Script("requestSession", stateful);
    auto first = StartDriver();
    ASSERT_TRUE(challenge.WaitHeld());

    auto second = StartDriver();
    const DriverRun refused = Finish(*second);
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_THAT(refused.Output, HasSubstr("labelError: Un altro rinnovo di questo dispositivo è in corso"));
    std::vector<std::string> operations = fake_.Operations();
    std::erase(operations, std::string()); // the service checks' plain requests
    EXPECT_EQ(operations, std::vector<std::string>{"requestSession"}) << "the second run called nothing";

    challenge.Release();
    const DriverRun completed = Finish(*first);
    EXPECT_EQ(completed.ExitCode, 0) << completed.Output;
    EXPECT_EQ(fake_.FinalizedCount(), 1);
    ExpectConsistentToken();
}

} // namespace
} // namespace qo
