// A whole self-service renewal, as "Rinnovo certificati" runs it after a device selection (the service check, the
// challenge signed on the token, both key pairs made on the token, the requests, the writing of the contents and
// the finalisation), on a SoftHSM2 token against qoca-fake-ra over loopback HTTPS; the window's view is a plain
// recording one, the dialogs are answered by the tests' scripted port. Each renewal's time is split into:
//   key pairs  the token generating them (the test shim times every PKCS#11 call to SoftHSM2),
//   token      the token's other work: logins, signatures, reading, writing and deleting objects,
//   service    the service making its answers (qoca-fake-ra times each request from its arrival to its answer),
//   own        the rest: what the program does itself (TLS, SOAP, requests, checks, the log).
// Goal: own at most 10% of the total. Rounds renew the same token again; the first one runs in a process that has
// made no HTTPS connection yet, as a user's single renewal does.
// Usage: renewal_profile [ROUNDS]   (default 7)
#include "app/main_window_state.h"
#include "common/installation_values.h"
#include "core/messages/ui_port.h"
#include "core/settings/setting_options.h"
#include "devices/cards/pkcs11/pkcs11_module.h"
#include "devices/cards/pkcs11/pkcs11_session.h"
#include "platform/registry_hive.h"
#include "services/catalogue/service_registry_module.h"
#include "support/fake_ra_process.h"
#include "support/fake_registration_service.h"
#include "support/middleware_token.h"
#include "support/recording_main_view.h"
#include "support/session_environment.h"
#include "support/token_content.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kUser[] = "sportello";
constexpr char kKey[] = "00112233445566778899aabbccddeeff";
constexpr char kSuccessText[] = "Rinnovo certificati avvenuto con succeso";

struct Split {
    double total = 0;
    double keyPairs = 0;
    double token = 0;
    double service = 0;
    double Own() const { return total - keyPairs - token - service; }
};

// The lines of a file from a byte offset on; the offset moves past them.
std::vector<std::string> LinesSince(const fs::path& file, std::streamoff& offset) {
    std::ifstream in(file);
    in.seekg(offset);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    in.clear();
    in.seekg(0, std::ios::end);
    offset = in.tellg();
    return lines;
}

// A root and an issuing CA kept where qoca-fake-ra keeps its PKI, so that the token's first certificates come from
// the CA the service trusts for the challenge's signature.
qo::test::TestIdentity MakeServicePki(const fs::path& dir) {
    fs::create_directories(dir);
    const qo::test::TestPki root;
    const qo::test::TestIdentity issuing = qo::test::FakeRegistrationService::MakeIssuingCa(root);
    for (const auto& [name, identity] : {std::pair{"root-ca", &root.Ca()}, std::pair{"issuing-ca", &issuing}}) {
        std::ofstream(dir / (std::string(name) + ".pem")) << identity->CertificatePem();
        std::ofstream(dir / (std::string(name) + "-key.pem")) << identity->PrivateKeyPem();
    }
    return issuing;
}

// The holder's DS (non-repudiation) and CNS certificates with their keys, as the service issued them.
void WriteHolderCertificates(qo::test::MiddlewareToken& token, const qo::test::TestIdentity& issuingCa) {
    auto module = qo::Pkcs11ModuleRegistry::Acquire(token.Library());
    qo::Pkcs11Session writer(module, module->SlotList(true).front(), true);
    writer.Login(CKU_USER, qo::test::MiddlewareToken::kUserPin);
    for (const auto& [id, keyUsage] :
         {std::pair{"DS", "critical,nonRepudiation"}, std::pair{"CNS0", "critical,digitalSignature"}}) {
        qo::test::TestCertificateOptions certificate;
        certificate.commonName = std::string("Mario Rossi ") + id;
        certificate.keyUsage = keyUsage;
        qo::test::TokenKeyOptions options;
        options.CertificateId = options.KeyId = id;
        qo::test::WriteIdentityToToken(writer, qo::test::TestPki::IssueBy(issuingCa, certificate), options);
    }
    writer.Logout();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void Print(const char* what, const Split& split) {
    std::printf("%-20s total %7.1f ms  key pairs %7.1f ms  token %6.1f ms  service %6.1f ms  own %6.1f ms (%4.1f%%)\n",
                what, split.total, split.keyPairs, split.token, split.service, split.Own(),
                100 * split.Own() / split.total);
}

int Run(int rounds) {
    // Settings objects made from now on make their service registry, as after the program's start-up.
    struct ServiceRegistryModule {
        ServiceRegistryModule() { qo::ServiceRegistryStartUp(); }
        ~ServiceRegistryModule() { qo::ServiceRegistryShutDown(); }
    } serviceRegistryModule;
    // A home of its own, the program's settings and log, and the data module.
    qo::test::SessionEnvironment sessions;
    const fs::path root = sessions.Settings().Environment().Root();
    qo::TQoMemorySession& session = sessions.Session();
    const fs::path tokenTimes = root / "token-calls.txt";
    ::setenv("QOCA_P11SHIM_TIMES", tokenTimes.c_str(), 1);
    qo::test::MiddlewareToken token(sessions);

    const qo::test::TestIdentity issuingCa = MakeServicePki(root / "pki");
    WriteHolderCertificates(token, issuingCa);
    const fs::path serviceLog = root / "fake-ra.log";
    qo::test::FakeRaProcess fake(QOCA_FAKE_RA_EXECUTABLE,
                                 {"--pki-dir", (root / "pki").string(), "--user", kUser, "--password", kKey},
                                 serviceLog.string());
    auto machine = qo::platform::OpenHive(qo::platform::RegistryRoot::LocalMachine);
    machine.WriteString(qo::kInstallationKeyPath, qo::kInstallationServicePin1, fake.TlsSha1());
    machine.WriteString(qo::kInstallationKeyPath, qo::kInstallationTrustedCaFile, fake.CaFile());
    machine.WriteString(qo::kInstallationKeyPath, qo::kInstallationDefaultSelfServiceUser, kUser);
    machine.WriteString(qo::kInstallationKeyPath, qo::kInstallationDefaultSelfServiceKey, kKey);
    session.GetSettingOptions().WriteString("Url", "DeviceManagerSelf",
                                            "https://127.0.0.1:" + std::to_string(fake.Port()) +
                                                "/RAWS/SelfServices/services/");

    qo::test::RecordingView view;
    qo::TqocaMainState state(view, session, false);
    state.FormCreate();
    token.AnswerReaderDialog();
    sessions.Ui().AnswerPinDialog(qo::test::MiddlewareToken::kUserPin);
    state.buttonSelectSmartcardClick();
    if (state.CertificateRows().size() != 2) {
        throw std::runtime_error("the device selection did not list the token's two certificates");
    }

    const std::regex took(" in ([0-9.]+) ms$");
    std::streamoff serviceOffset = 0;
    std::streamoff tokenOffset = 0;
    LinesSince(serviceLog, serviceOffset);
    LinesSince(tokenTimes, tokenOffset);
    std::vector<Split> splits;
    for (int round = 1; round <= rounds; ++round) {
        sessions.Ui().MsgDialogs.clear();
        const auto start = Clock::now();
        state.buttonRenewCertClick();
        Split split;
        split.total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const bool renewed = std::ranges::any_of(
            sessions.Ui().MsgDialogs, [](const qo::MsgDialogRequest& request) { return request.Text == kSuccessText; });
        if (!renewed) {
            throw std::runtime_error("round " + std::to_string(round) +
                                     ": the renewal did not complete: " + state.ErrorText());
        }
        for (const std::string& line : LinesSince(tokenTimes, tokenOffset)) {
            const std::size_t blank = line.find(' ');
            const double milliseconds = std::stod(line.substr(blank + 1)) / 1e6;
            (line.compare(0, blank, "C_GenerateKeyPair") == 0 ? split.keyPairs : split.token) += milliseconds;
        }
        for (const std::string& line : LinesSince(serviceLog, serviceOffset)) {
            std::smatch match;
            if (std::regex_search(line, match, took)) {
                split.service += std::stod(match[1].str());
            }
        }
        Print(("round " + std::to_string(round)).c_str(), split);
        splits.push_back(split);
    }
    Split median;
    std::vector<double> total, keyPairs, tokenWork, service, own;
    for (const Split& split : splits) {
        total.push_back(split.total);
        keyPairs.push_back(split.keyPairs);
        tokenWork.push_back(split.token);
        service.push_back(split.service);
        own.push_back(split.Own() / split.total);
    }
    median.total = Median(total);
    median.keyPairs = Median(keyPairs);
    median.token = Median(tokenWork);
    median.service = Median(service);
    Print("median of the parts", median);
    std::printf("own share: first round %.1f%%, median of %d rounds %.1f%% (goal: at most 10%%)\n",
                100 * splits.front().Own() / splits.front().total, rounds, 100 * Median(own));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    if (rounds < 1) {
        std::fprintf(stderr, "usage: renewal_profile [ROUNDS]\n");
        return 2;
    }
    try {
        return Run(rounds);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "renewal_profile: %s\n", error.what());
        return 1;
    }
}
