/*
 * Starts the fake RA program and reads key=value lines from its output until three distinct keys
 * are in, then closes the output and keeps the port, TLS fingerprint and CA file.
 */
#include "support/fake_ra_process.h"

#include <map>
#include <stdexcept>

namespace qo::test {

namespace {

std::vector<std::string> ProgramArguments(const std::string& executable, const std::vector<std::string>& arguments) {
    std::vector<std::string> all{executable};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
}

} // namespace

FakeRaProcess::FakeRaProcess(const std::string& executable, const std::vector<std::string>& arguments,
                             const std::string& logFile)
    : program_(ProgramArguments(executable, arguments), logFile) {
    // The three lines come together once the server listens; end of output means the program gave up.
    std::map<std::string, std::string> printed;
    std::string line;
    // Lines without '=' are skipped and a repeated key overwrites the earlier one, so the loop
    // ends on three different keys or at end of output.
    while (printed.size() < 3 && program_.ReadLine(line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            printed[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    program_.CloseOutput();
    if (printed.size() < 3 || !printed.count("PORT")) {
        throw std::runtime_error("qoca-fake-ra ended before it printed its port");
    }
    // std::stoi throws if the value of PORT is not a number.
    port_ = std::stoi(printed["PORT"]);
    tlsSha1_ = printed["TLS_SHA1"];
    caFile_ = printed["CA_FILE"];
}

} // namespace qo::test
