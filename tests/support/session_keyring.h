#pragma once

// A private D-Bus session bus, and on it, when asked, a login keyring (gnome-keyring-daemon with its secrets
// component, its "login" keyring unlocked), for the tests of the Secret Service store. Both live in the test's
// temporary environment; the bus activates nothing, so no other keyring can answer. The process's
// DBUS_SESSION_BUS_ADDRESS points at the bus while the object lives. Both daemons are stopped by their pids
// when it goes.

#include "support/spawned_child.h"

#include <memory>
#include <string>

namespace qo::test {

class SessionKeyring {
public:
    // Returns once the bus answers and, with a keyring, once the keyring owns its name on the bus; raises
    // std::runtime_error when a daemon cannot be started or gives up.
    explicit SessionKeyring(bool withKeyring);
    ~SessionKeyring();
    SessionKeyring(const SessionKeyring&) = delete;
    SessionKeyring& operator=(const SessionKeyring&) = delete;

    const std::string& BusAddress() const { return busAddress_; }

private:
    void StartBus();
    void StartKeyring();
    void Stop();

    std::unique_ptr<SpawnedChild> bus_;
    std::unique_ptr<SpawnedChild> keyring_;
    std::string busAddress_;
    std::string previousAddress_;
    bool hadAddress_ = false;
};

} // namespace qo::test
