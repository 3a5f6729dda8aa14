/*
 * Builds NSS databases for tests by running the NSS command-line tools through the shell. The
 * constructor creates the folder, writes the password to a file beside it and creates the
 * database. Each import writes the identity to a file beside the folder and hands that file to the
 * tools. Any tool that exits non-zero throws, and its output is discarded.
 */
#include "support/nss_database.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace qo::test {

namespace {

void WriteFile(const std::string& file, const TBytes& data) {
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
}

} // namespace

NssDatabase::NssDatabase(std::string folder, std::string password)
    : folder_(std::move(folder)), password_(std::move(password)), passwordFile_(folder_ + ".password") {
    std::filesystem::create_directories(folder_);
    // The password file is written even when the password is empty; in that case the database is
    // created with --empty-password and the file is not read.
    std::ofstream(passwordFile_) << password_ << '\n';
    Run("certutil -N -d sql:'" + folder_ + "' " +
        (password_.empty() ? std::string("--empty-password") : "-f '" + passwordFile_ + "'"));
}

void NssDatabase::ImportIdentity(const TestIdentity& identity, const std::string& nickname) const {
    const std::string file = folder_ + "." + nickname + ".p12";
    WriteFile(file, ExportPkcs12(identity, "p12", Pkcs12Protection::Modern));
    Run("pk12util -i '" + file + "' -d sql:'" + folder_ + "' -W p12 -k '" + passwordFile_ + "'");
}

void NssDatabase::ImportTrustedCertificate(const TestIdentity& identity, const std::string& nickname) const {
    const std::string file = folder_ + "." + nickname + ".der";
    WriteFile(file, identity.CertificateDer());
    Run("certutil -A -d sql:'" + folder_ + "' -n '" + nickname + "' -t CT,C,C -i '" + file + "' -f '" + passwordFile_ +
        "'");
}

void NssDatabase::Run(const std::string& command) const {
    if (std::system((command + " > /dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

} // namespace qo::test
