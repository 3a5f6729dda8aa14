#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace qo::test {

// Takes the stores' problem reports for the life of the object, instead of the program log or stderr.
class StoreProblemRecorder {
public:
    StoreProblemRecorder();
    ~StoreProblemRecorder();
    StoreProblemRecorder(const StoreProblemRecorder&) = delete;
    StoreProblemRecorder& operator=(const StoreProblemRecorder&) = delete;

    // The reports so far; Take also forgets them.
    std::vector<std::string> Take();

private:
    std::mutex mutex_;
    std::vector<std::string> reports_;
};

} // namespace qo::test
