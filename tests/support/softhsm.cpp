/*
 * Prepares PKCS#11 test tokens. SoftHsm writes a private SoftHSM2 configuration and points
 * SOFTHSM2_CONF at it. P11Shim keeps a key=value file named by QOCA_P11SHIM_CONF for the shim
 * module, rewrites it on each change and reads counters back from a state file. LoggedInTestToken
 * initialises a token, loads the shim module and logs a user session in.
 */
#include "support/softhsm.h"

#include "support/file_fixtures.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace qo::test {

namespace fs = std::filesystem;

namespace {

void RunChecked(std::vector<std::string> arguments) {
    // Only the program and its first argument name the failure, e.g. "softhsm2-util --init-token
    // failed"; arguments must hold at least two items.
    const std::string what = arguments[0] + " " + arguments[1];
    if (RunProgram(std::move(arguments)) != 0) {
        throw std::runtime_error(what + " failed");
    }
}

void SetOrRestore(const char* name, bool had, const std::string& value) {
    if (had) {
        ::setenv(name, value.c_str(), 1);
    } else {
        ::unsetenv(name);
    }
}

} // namespace

SoftHsm::SoftHsm() {
    // The previous value is saved so the destructor can restore it, or unset the variable when
    // there was none.
    if (const char* conf = std::getenv("SOFTHSM2_CONF")) {
        hadConf_ = true;
        savedConf_ = conf;
    }
    fs::create_directories(dir_.Path() / "tokens");
    const fs::path conf = dir_.Path() / "softhsm2.conf";
    // Tokens are kept in the fixture's own folder, with a file backend and only errors logged.
    std::ofstream(conf) << "directories.tokendir = " << (dir_.Path() / "tokens").string() << "\n"
                        << "objectstore.backend = file\nlog.level = ERROR\nslots.removable = false\n";
    ::setenv("SOFTHSM2_CONF", conf.c_str(), 1);
}

SoftHsm::~SoftHsm() {
    SetOrRestore("SOFTHSM2_CONF", hadConf_, savedConf_);
}

// Answers the first of the usual install locations that exists; when none does, it raises with an
// install hint.
std::string SoftHsm::ModulePath() {
    for (const char* candidate : {"/usr/lib/softhsm/libsofthsm2.so", "/usr/lib/x86_64-linux-gnu/softhsm/libsofthsm2.so",
                                  "/usr/lib/aarch64-linux-gnu/softhsm/libsofthsm2.so"}) {
        if (fs::exists(candidate)) {
            return candidate;
        }
    }
    throw std::runtime_error("SoftHSM2 is not installed (scripts/install-deps.sh installs softhsm2)");
}

void SoftHsm::InitToken(const std::string& label, const std::string& soPin, const std::string& userPin) const {
    RunChecked({"softhsm2-util", "--init-token", "--free", "--label", label, "--so-pin", soPin, "--pin", userPin});
}

P11Shim::P11Shim(const std::string& module) {
    config_["module"] = module;
    config_["state"] = (dir_.Path() / "state").string();
    Write();
    ::setenv("QOCA_P11SHIM_CONF", (dir_.Path() / "shim.conf").c_str(), 1);
}

P11Shim::~P11Shim() {
    ::unsetenv("QOCA_P11SHIM_CONF");
}

std::string P11Shim::ModulePath() {
    return QOCA_P11SHIM_PATH;
}

void P11Shim::Set(const std::string& key, const std::string& value) {
    // An empty value removes the key, so a test can clear a fault or block by setting it to "".
    if (value.empty()) {
        config_.erase(key);
    } else {
        config_[key] = value;
    }
    // Every change rewrites the whole file, so the shim always reads the full current
    // configuration.
    Write();
}

int P11Shim::StateCounter(const std::string& key) const {
    std::ifstream in(dir_.Path() / "state");
    const std::string prefix = key + "=";
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(prefix)) {
            // atoi answers 0 for a value with no digits, the same as a missing key.
            return std::atoi(line.c_str() + prefix.size());
        }
    }
    return 0;
}

int P11Shim::LoginCalls() const {
    return StateCounter("logins");
}

int P11Shim::ContextLoginCalls() const {
    return StateCounter("context_logins");
}

int P11Shim::WrongUserPins(const std::string& tokenLabel) const {
    return StateCounter("user." + tokenLabel);
}

void P11Shim::ResetCallCount(const std::string& function) const {
    const fs::path state = dir_.Path() / "state";
    std::vector<std::string> lines;
    {
        std::ifstream in(state);
        for (std::string line; std::getline(in, line);) {
            // Drops only this function's call counter, so its count starts over for the fault or
            // block about to be set.
            if (!line.starts_with("calls." + function + "=")) {
                lines.push_back(line);
            }
        }
    }
    std::ofstream out(state, std::ios::trunc);
    for (const std::string& line : lines) {
        out << line << '\n';
    }
}

void P11Shim::FailCall(const std::string& function, int nth, const std::string& rvHex) {
    ResetCallCount(function);
    // e.g. FailCall("C_Sign", 2, rv) stores fault_at.C_Sign=2:rv.
    Set("fault_at." + function, std::to_string(nth) + ":" + rvHex);
}

void P11Shim::BlockAfterCall(const std::string& function, int nth, const std::string& fifo) {
    ResetCallCount(function);
    Set("block_fifo", fifo);
    // The fifo is written before the block entry, so the file never names a block without its
    // fifo.
    Set("block_after." + function, std::to_string(nth));
}

void P11Shim::Write() const {
    std::string text;
    for (const auto& [key, value] : config_) {
        text += key + "=" + value + "\n";
    }
    WriteFileBytes(dir_.Path() / "shim.conf", text);
}

LoggedInTestToken::LoggedInTestToken(const std::string& label) {
    softHsm_.InitToken(label, kSoPin, kUserPin);
    module_ = Pkcs11ModuleRegistry::Acquire(P11Shim::ModulePath());
    // Opens the session on the first slot the module lists; at least one slot must be present.
    session_ = std::make_unique<Pkcs11Session>(module_, module_->SlotList(true).front(), true);
    session_->Login(CKU_USER, kUserPin);
}

LoggedInTestToken::~LoggedInTestToken() {
    // The session is closed before the module reference is released.
    session_.reset();
    module_.reset();
}

} // namespace qo::test
