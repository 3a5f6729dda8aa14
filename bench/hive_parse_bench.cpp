// Parsing a 50 MB hive: how long it takes, and how much memory a process needs to read and parse it, against
// the file's size (goal: under 4x). The memory is measured in a child process, from the resident set before
// the read to its peak after the parse.
#include "platform/file_snapshot.h"
#include "platform/hive_document.h"

#include "bench_folder.h"
#include "peak_memory.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHiveSize = 50u * 1024 * 1024;

// A hive of many program keys with a mix of text and number values, as a large machine hive holds them.
class LargeHive {
public:
    LargeHive() {
        std::ofstream out(File(), std::ios::binary);
        std::string chunk = "Windows Registry Editor Version 5.00\r\n\r\n";
        std::size_t written = 0;
        for (int key = 0; written < kHiveSize; ++key) {
            chunk += "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Quillora\\Programs\\Program" + std::to_string(key) +
                     "\\Settings]\r\n";
            for (int value = 0; value < 20; ++value) {
                if (value % 2 == 0) {
                    chunk += "\"Text" + std::to_string(value) + "\"=\"C:\\\\Programmi\\\\Orvanta\\\\value " +
                             std::to_string(key * 20 + value) + "\"\r\n";
                } else {
                    chunk +=
                        "\"Number" + std::to_string(value) + "\"=dword:0000" + std::to_string(1000 + value) + "\r\n";
                }
            }
            chunk += "\r\n";
            written += chunk.size();
            out << chunk;
            chunk.clear();
        }
    }

    fs::path File() const { return folder_.Path() / "HKEY_LOCAL_MACHINE.reg"; }

private:
    qo::bench::BenchFolder folder_;
};

const LargeHive& Hive() {
    static const LargeHive hive;
    return hive;
}

void HiveParse50MB(benchmark::State& state) {
    const fs::path file = Hive().File();
    const auto size = static_cast<double>(fs::file_size(file));
    const auto parse = [&] {
        std::string bytes = std::move(qo::platform::ReadFileSnapshot(file)->bytes);
        const auto document = qo::platform::ParseHive(std::move(bytes), file);
        benchmark::DoNotOptimize(document.values.size());
    };
    for (auto _ : state) {
        parse();
    }
    const double peak = qo::bench::PeakMemoryOf(parse);
    state.counters["file_MB"] = size / (1024 * 1024);
    state.counters["peak_MB"] = peak / (1024 * 1024);
    state.counters["peak_per_file_size"] = peak / size;
    state.SetBytesProcessed(static_cast<std::int64_t>(size) * state.iterations());
}
BENCHMARK(HiveParse50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
