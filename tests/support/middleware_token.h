#pragma once

#include "support/session_environment.h"
#include "support/softhsm.h"

#include <string>

namespace qo::test {

// A SoftHSM token behind the test shim, with its slot named like a reader, linked into the program folder as the
// middleware of the configured reader kind ("Expert"/"CardReader" crPKCS11_INCARD, "libinp11lib.so"): the device
// choice enumerates it and the device storage loads it as in the field.
class MiddlewareToken {
public:
    static constexpr const char* kLabel = "Primo";
    static constexpr const char* kReader = "Lettore Primo";
    static constexpr const char* kUserPin = "12345678";
    static constexpr const char* kSoPin = "87654321";

    explicit MiddlewareToken(SessionEnvironment& environment);
    ~MiddlewareToken();
    MiddlewareToken(const MiddlewareToken&) = delete;
    MiddlewareToken& operator=(const MiddlewareToken&) = delete;

    // The linked middleware in the program folder.
    std::string Library() const;
    P11Shim& Shim() { return shim_; }
    // The reader dialog's item of the token, found by enumerating the candidates (SoftHSM also offers its free
    // slot); -1 and a test failure when it is missing.
    int ReaderItem();
    // Scripts the reader dialog to choose the token.
    void AnswerReaderDialog();

private:
    SessionEnvironment& environment_;
    SoftHsm softHsm_;
    P11Shim shim_{SoftHsm::ModulePath()};
};

// The reader dialog's item of the device offered under that name, found by enumerating the smart-card candidates as
// the main window's device choice does; -1 when none has it.
int SmartCardReaderItem(TQoMemorySession& session, const std::string& readerName);

} // namespace qo::test
