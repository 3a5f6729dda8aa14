#include "support/xvfb_server.h"

#include <stdexcept>

namespace qo::test {

namespace {

// -displayfd: the server picks a free display and writes its number on the descriptor once it is ready.
// -noreset: the server keeps its monitors and barriers when the last client goes.
std::vector<std::string> XvfbArguments(int width, int height, const std::vector<std::string>& options) {
    std::vector<std::string> arguments{
        "Xvfb",      "-displayfd", "1",
        "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten", "tcp",        "-noreset"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

} // namespace

XvfbServer::XvfbServer(int width, int height, const std::vector<std::string>& options)
    : server_(XvfbArguments(width, height, options), "/dev/null") {
    std::string line;
    const bool named = server_.ReadLine(line);
    server_.CloseOutput();
    if (!named || line.empty() || line.find_first_not_of("0123456789") != std::string::npos) {
        throw std::runtime_error("Xvfb ended before it named its display");
    }
    displayName_ = ":" + line;
}

} // namespace qo::test
