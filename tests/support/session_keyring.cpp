#include "support/session_keyring.h"

#include "support/file_fixtures.h"
#include "support/temp_environment.h"

#include "services/archive/libsecret_store.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <sys/wait.h>

namespace qo::test {

namespace {

// A session bus that activates nothing: no service folders, everyone may talk to everyone.
constexpr const char* kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// The bus of the process's tests, stopped by its pid when the process ends.
class SharedSessionBus {
public:
    SharedSessionBus() {
        const std::filesystem::path config = folder_.Path() / "test-session-bus.conf";
        WriteFileBytes(config, kBusConfig);
        bus_ = std::make_unique<SpawnedChild>(std::vector<std::string>{
            "dbus-daemon", "--config-file=" + config.string(), "--nofork", "--print-address=1"});
        // The bus prints its address once it listens; the end of its output means it gave up.
        if (!bus_->ReadLine(address_) || address_.empty()) {
            throw std::runtime_error("dbus-daemon ended before it printed its address");
        }
        bus_->CloseOutput();
    }

    const std::string& Address() const { return address_; }

private:
    TempDir folder_;
    std::unique_ptr<SpawnedChild> bus_;
    std::string address_;
};

const std::string& SharedBusAddress() {
    static const SharedSessionBus bus;
    return bus.Address();
}

} // namespace

SessionKeyring::SessionKeyring(bool withKeyring) {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        hadAddress_ = true;
        previousAddress_ = address;
    }
    try {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", SharedBusAddress().c_str(), 1);
        if (withKeyring) {
            StartKeyring();
        }
    } catch (...) {
        Stop();
        throw;
    }
}

SessionKeyring::~SessionKeyring() {
    Stop();
}

void SessionKeyring::StartKeyring() {
    // --unlock reads the login keyring's password from standard input, up to its end.
    keyring_ = std::make_unique<SpawnedChild>(
        std::vector<std::string>{"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
        std::string(), "keyring-password");
    // Ready once it owns its name on the bus: gdbus waits for that name to appear.
    SpawnedChild waiter({"gdbus", "wait", "--session", "--timeout", "60", "org.freedesktop.secrets"});
    const int status = waiter.Wait();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("gnome-keyring-daemon did not appear on the session bus");
    }
}

void SessionKeyring::Stop() {
    // The program's connection to this bus would outlive it and fail every later use in the process.
    DisconnectSecretServiceForTesting();
    keyring_.reset();
    if (hadAddress_) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", previousAddress_.c_str(), 1);
    } else {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

} // namespace qo::test
