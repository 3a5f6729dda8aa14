#pragma once

#include "support/spawned_child.h"

#include <string>
#include <vector>

namespace qo::test {

// The qoca-fake-ra program started as a child with these arguments (e.g. "--pki-dir", dir, "--port", "0"):
// the constructor returns once it has printed its PORT=, TLS_SHA1= and CA_FILE= lines, and raises
// std::runtime_error when it ends before. The child is stopped by its pid (SIGTERM, then waited for) when the
// object goes, so a failing test leaves nothing running. With a log file, the program's line per request (its
// stderr) goes there instead of the caller's stderr.
class FakeRaProcess {
public:
    FakeRaProcess(const std::string& executable, const std::vector<std::string>& arguments,
                  const std::string& logFile = {});

    int Port() const { return port_; }
    const std::string& TlsSha1() const { return tlsSha1_; }
    const std::string& CaFile() const { return caFile_; }

    // Sends SIGTERM and answers the exit status as waitpid reports it.
    int Stop() { return program_.Stop(); }

private:
    SpawnedChild program_;
    int port_ = 0;
    std::string tlsSha1_;
    std::string caFile_;
};

} // namespace qo::test
