#pragma once

// A private D-Bus session bus, and on it, when asked, a login keyring (gnome-keyring-daemon with its secrets
// component, its "login" keyring unlocked), for the tests of the Secret Service store. The keyring lives in the
// test's temporary environment and is stopped by its pid when the object goes; the program's connection to the
// Secret Service is then dropped, so the next keyring starts afresh. The bus activates nothing, so no other keyring
// can answer. GLib keeps the process's connection to the session bus until the process ends, and one to a bus that
// has gone fails every later call: the objects of a process share one bus, started at the first and stopped by its
// pid when the process ends. The process's DBUS_SESSION_BUS_ADDRESS points at the bus while an object lives.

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

private:
    void StartKeyring();
    void Stop();

    std::unique_ptr<SpawnedChild> keyring_;
    std::string previousAddress_;
    bool hadAddress_ = false;
};

} // namespace qo::test
