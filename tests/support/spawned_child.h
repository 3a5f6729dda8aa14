#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace qo::test {

// A program started as a child with its standard output on a pipe that the test reads (its standard error is
// kept, or appended to a file: /dev/null drops it). The child is stopped by its pid (SIGTERM, then waited for) when
// the object goes, so a failing test leaves nothing running.
class SpawnedChild {
public:
    // The first argument names the program: a path, or a name looked up on PATH. With standardInput the child
    // reads that text on its standard input, which then ends; without, it shares the test's. Raises
    // std::runtime_error when it cannot start.
    SpawnedChild(std::vector<std::string> arguments, const std::string& standardErrorFile = {},
                 std::optional<std::string_view> standardInput = std::nullopt);
    ~SpawnedChild();
    SpawnedChild(const SpawnedChild&) = delete;
    SpawnedChild& operator=(const SpawnedChild&) = delete;

    pid_t Pid() const { return pid_; }
    // The next line the child writes, without its line break; false once its output ends.
    bool ReadLine(std::string& line);
    // Stops reading: the child's further output goes nowhere.
    void CloseOutput();
    // Sends SIGTERM and answers the exit status as waitpid reports it (-1 when already stopped).
    int Stop();
    // The same with SIGKILL: the child ends at once, without running anything of its own.
    int Kill();
    // Waits until the child ends by itself and answers its exit status as waitpid reports it (-1 when already
    // stopped).
    int Wait();

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
};

} // namespace qo::test
