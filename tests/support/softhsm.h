#pragma once

#include "devices/cards/pkcs11/pkcs11_session.h"
#include "support/temp_environment.h"

#include <map>
#include <memory>
#include <string>

namespace qo::test {

// A SoftHSM2 token store of its own: a temporary folder with its softhsm2.conf (file backend, errors only) and
// SOFTHSM2_CONF pointing at it for the object's lifetime. SoftHSM pads slot descriptions to 64 bytes, always
// shows one free uninitialised slot after the tokens and never locks a PIN (the shim adds that).
class SoftHsm {
public:
    SoftHsm();
    ~SoftHsm();
    SoftHsm(const SoftHsm&) = delete;
    SoftHsm& operator=(const SoftHsm&) = delete;

    // The installed SoftHSM2 module; raises when SoftHSM2 is not installed.
    static std::string ModulePath();
    // Initialises the free slot's token with softhsm2-util.
    void InitToken(const std::string& label, const std::string& soPin, const std::string& userPin) const;

private:
    TempDir dir_;
    std::string savedConf_;
    bool hadConf_ = false;
};

// The test module libqotestp11shim.so in front of another module, configured through a file that
// QOCA_P11SHIM_CONF names for the object's lifetime (see tests/support/p11shim/p11shim.cpp for the keys).
class P11Shim {
public:
    explicit P11Shim(const std::string& module);
    ~P11Shim();
    P11Shim(const P11Shim&) = delete;
    P11Shim& operator=(const P11Shim&) = delete;

    // The shim's file beside the test programs.
    static std::string ModulePath();
    // Sets or, with an empty value, removes a configuration key; the shim reads its file at every call.
    void Set(const std::string& key, const std::string& value);
    // C_Login calls so far, whatever they answered.
    int LoginCalls() const;
    // Context-specific logins (with always_authenticate) so far, whatever they answered.
    int ContextLoginCalls() const;
    // The token's count of wrong user PINs since the last right one (kept while user_pin_tries is set).
    int WrongUserPins(const std::string& tokenLabel) const;
    // The nth call of the C function from now on answers the value (hexadecimal) without reaching the token.
    void FailCall(const std::string& function, int nth, const std::string& rvHex);
    // After the nth call of the C function from now on, the shim writes a line into the FIFO and the calling
    // process stops there for good (a test kills it).
    void BlockAfterCall(const std::string& function, int nth, const std::string& fifo);

private:
    void Write() const;
    int StateCounter(const std::string& key) const;
    // Restarts the count of the function's calls.
    void ResetCallCount(const std::string& function) const;

    TempDir dir_;
    std::map<std::string, std::string> config_;
};

// One SoftHSM2 token behind the shim, with a read-write session logged in as the user: the rig of tests that
// work on a token's objects through the PKCS#11 layer.
class LoggedInTestToken {
public:
    static constexpr char kUserPin[] = "12345678";
    static constexpr char kSoPin[] = "87654321";

    explicit LoggedInTestToken(const std::string& label = "Primo");
    ~LoggedInTestToken();
    LoggedInTestToken(const LoggedInTestToken&) = delete;
    LoggedInTestToken& operator=(const LoggedInTestToken&) = delete;

    P11Shim& Shim() { return shim_; }
    Pkcs11Session& Session() { return *session_; }
    const std::shared_ptr<Pkcs11Module>& Module() const { return module_; }

private:
    SoftHsm softHsm_;
    P11Shim shim_{SoftHsm::ModulePath()};
    std::shared_ptr<Pkcs11Module> module_;
    std::unique_ptr<Pkcs11Session> session_;
};

} // namespace qo::test
