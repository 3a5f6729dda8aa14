#pragma once

#include <thread>

namespace qo {

// Reads the system's font configuration (some sixty files of fontconfig's) on a thread of its own, so that the
// work overlaps the start-up steps and the connection to the display instead of delaying the first text the
// main window lays out. Wait() before that text; the destructor waits too.
class TFontConfigurationLoader {
public:
    TFontConfigurationLoader();
    TFontConfigurationLoader(const TFontConfigurationLoader&) = delete;
    TFontConfigurationLoader& operator=(const TFontConfigurationLoader&) = delete;

    void Wait();

private:
    std::jthread thread_;
};

} // namespace qo
