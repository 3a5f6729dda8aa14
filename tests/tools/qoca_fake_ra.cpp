// qoca-fake-ra: the fake registration service of the tests as a small program, for trying the renewal flows
// by hand. It serves the stateful mode over HTTPS on 127.0.0.1, on any path, until SIGTERM or SIGINT.
//
//   --pki-dir DIR     keeps the test PKI there (made on the first run): root-ca.pem is the anchor clients
//                     trust; the issuing CA and the server identity are kept beside it
//   --port N          0 (default): any free port
//   --user U, --password P   the Basic account asked for; no user: no credentials asked
//   --purposes DS,CNS the purposes to renew
//   --lar-devices N   approved devices answered for any device code (default 1)
//
// Prints PORT=, TLS_SHA1= and CA_FILE= lines on stdout, one line per request on stderr (with the time its answer
// took to make).

#include "common/openssl_providers.h"
#include "common/text_utils.h"
#include "support/fake_registration_service.h"
#include "support/loopback_server.h"
#include "support/test_pki.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>

#include <openssl/pem.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace qo;
using namespace qo::test;

namespace {

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text, bool secret) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    if (secret) {
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    }
}

// An identity kept as "<name>.pem" and "<name>-key.pem"; made by make() when either file is missing.
template <typename Make> TestIdentity KeptIdentity(const fs::path& dir, const std::string& name, Make make) {
    const fs::path certificateFile = dir / (name + ".pem");
    const fs::path keyFile = dir / (name + "-key.pem");
    if (fs::exists(certificateFile) && fs::exists(keyFile)) {
        const std::string certificatePem = ReadFile(certificateFile);
        const std::string keyPem = ReadFile(keyFile);
        BioPtr certificateBio = MemoryBio(certificatePem.data(), certificatePem.size());
        BioPtr keyBio = MemoryBio(keyPem.data(), keyPem.size());
        X509Ptr certificate(PEM_read_bio_X509(certificateBio.get(), nullptr, nullptr, nullptr));
        EvpPkeyPtr key(PEM_read_bio_PrivateKey(keyBio.get(), nullptr, nullptr, nullptr));
        if (!certificate || !key) {
            throw std::runtime_error("unreadable " + certificateFile.string() + " or " + keyFile.string());
        }
        return TestIdentity(std::move(certificate), std::move(key));
    }
    TestIdentity identity = make();
    WriteFile(keyFile, identity.PrivateKeyPem(), true);
    WriteFile(certificateFile, identity.CertificatePem(), false);
    return identity;
}

std::map<std::string, std::string> ParseArguments(int argc, char** argv) {
    std::map<std::string, std::string> values{{"--port", "0"}, {"--purposes", "DS,CNS"}, {"--lar-devices", "1"}};
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        if (!values.count(name) && name != "--pki-dir" && name != "--user" && name != "--password") {
            throw std::runtime_error("unknown option " + name);
        }
        if (i + 1 >= argc) {
            throw std::runtime_error(name + " needs a value");
        }
        values[name] = argv[++i];
    }
    if (values["--pki-dir"].empty()) {
        throw std::runtime_error("--pki-dir DIR is required");
    }
    return values;
}

} // namespace

int main(int argc, char** argv) {
    try {
        std::map<std::string, std::string> arguments = ParseArguments(argc, argv);
        LoadOpenSslProviders();

        // Block the stop signals before any thread starts, so that only sigwait below receives them.
        sigset_t stopSignals;
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGTERM);
        sigaddset(&stopSignals, SIGINT);
        pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

        const fs::path dir = arguments["--pki-dir"];
        fs::create_directories(dir);
        const TestPki pki(KeptIdentity(dir, "root-ca", [] { return TestPki().Ca(); }));
        const TestIdentity issuingCa =
            KeptIdentity(dir, "issuing-ca", [&] { return FakeRegistrationService::MakeIssuingCa(pki); });
        const TestIdentity server =
            KeptIdentity(dir, "server", [&] { return pki.Issue(LoopbackServerCertificateOptions()); });

        FakeRegistrationOptions options;
        options.User = arguments["--user"];
        options.Password = arguments["--password"];
        options.Purposes = SplitText(arguments["--purposes"], ',', false);
        options.LarDevices = std::stoi(arguments["--lar-devices"]);

        FakeRegistrationService fake(pki, options, issuingCa);
        fake.SetOperationLog([](const std::string& line) { std::cerr << line << std::endl; });
        fake.Serve(server, std::stoi(arguments["--port"]));

        std::cout << "PORT=" << fake.Port() << "\n"
                  << "TLS_SHA1=" << CertificateSha1(server.certificate.get()) << "\n"
                  << "CA_FILE=" << fs::absolute(dir / "root-ca.pem").string() << std::endl;

        int received = 0;
        sigwait(&stopSignals, &received);
        std::cerr << "stopping on signal " << received << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "qoca-fake-ra: " << error.what() << std::endl;
        return 1;
    }
}
