// What one program-log line costs: the lock, the in-use test of the file, opening it for appending, one
// write and the close. Every line is written through at once, so this is the price of each log call.
#include "common/start_up_values.h"
#include "common/program_log.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <stdexcept>
#include <stdlib.h>
#include <string>

namespace {

namespace fs = std::filesystem;

void ProgramLogLine(benchmark::State& state) {
    std::string pattern = (fs::temp_directory_path() / "qoca-bench-log-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    qo::StartUpValues values;
    values.LogFilePath = pattern + "/qoca.log";
    qo::SetStartUpValues(values);
    qo::CreateLogLock();
    qo::SetLoggingSwitch(true);

    for (auto _ : state) {
        qo::WriteLogLine("TformqocaMain.buttonRenewCertClick - begin");
    }

    qo::FreeLogLock();
    qo::ClearStartUpValues();
    fs::remove_all(pattern);
}
BENCHMARK(ProgramLogLine);

} // namespace
