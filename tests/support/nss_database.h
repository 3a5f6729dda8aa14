#pragma once

#include "support/test_pki.h"

#include <string>

namespace qo::test {

// An NSS database made with the NSS tools in a folder (created when missing), empty or with a password.
class NssDatabase {
public:
    NssDatabase(std::string folder, std::string password = {});

    // Imports the identity with its key (through a PKCS#12 file), or a certificate kept for trust only.
    void ImportIdentity(const TestIdentity& identity, const std::string& nickname) const;
    void ImportTrustedCertificate(const TestIdentity& identity, const std::string& nickname) const;

private:
    void Run(const std::string& command) const;

    std::string folder_;
    std::string password_;
    std::string passwordFile_;
};

} // namespace qo::test
