// Pen data under load: how long reading plain pen data and loading a stored biometric object take, and how much
// memory they need at their peak (measured in a child process; for plain pen data the input is counted as it
// stands, read from a copy the child already holds, so that building it there adds nothing).
//   - 100 MB of "|" (no sample at all): goal at most 200 MB;
//   - 100 MB of real samples: goal at most the input plus 20 bytes per sample;
//   - a compressed stored object of about 125 KB that would inflate to 7.3 million empty data blocks, loaded (and
//     deciphered, were it taken): refused, in under 64 MB and 1 s;
//   - the 100 MB of "|" through a biometric object (enciphered as a block, then deciphered for its duration), and the
//     largest stored object the loader takes (65,536 empty blocks), for comparison.
#include "common/qo_exception.h"
#include "common/zlib_stream.h"
#include "devices/tablets/biometric_data.h"
#include "devices/tablets/pen_points.h"

#include "peak_memory.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kPenDataSize = 100u * 1024 * 1024;
constexpr double kMiB = 1024.0 * 1024.0;

using Bytes = std::vector<std::uint8_t>;

Bytes Bars() {
    return Bytes(kPenDataSize, '|');
}

// Samples as a pad delivers them: coordinates of five digits, pressures up to 1023, times 5 ms apart.
Bytes RealSamples() {
    Bytes text;
    text.reserve(kPenDataSize);
    std::string sample;
    for (std::uint64_t i = 0;; ++i) {
        sample = std::to_string(1000 + i * 37 % 24000) + ";" + std::to_string(1000 + i * 53 % 14000) + ";" +
                 std::to_string(i * 7 % 1024) + ";" + std::to_string(i * 5) + "|";
        if (text.size() + sample.size() > kPenDataSize) {
            return text;
        }
        text.insert(text.end(), sample.begin(), sample.end());
    }
}

void ReportPenData(benchmark::State& state, const Bytes& input, std::size_t samples, double peak) {
    state.counters["input_MiB"] = static_cast<double>(input.size()) / kMiB;
    state.counters["samples"] = static_cast<double>(samples);
    state.counters["peak_MiB"] = peak / kMiB;
    state.counters["peak_over_input_per_sample"] =
        samples == 0 ? 0 : (peak - static_cast<double>(input.size())) / static_cast<double>(samples);
}

void ReadPenData(benchmark::State& state, Bytes (*make)()) {
    const Bytes input = make();
    std::size_t samples = 0;
    for (auto _ : state) {
        samples = qo::ReadPlainPenData(input).Items().size();
    }
    const double reading =
        qo::bench::PeakMemoryOf([&] { benchmark::DoNotOptimize(qo::ReadPlainPenData(input).Items().size()); });
    ReportPenData(state, input, samples, static_cast<double>(input.size()) + reading);
}

void PenData100MBOfBars(benchmark::State& state) {
    ReadPenData(state, Bars);
}
BENCHMARK(PenData100MBOfBars)->Unit(benchmark::kMillisecond)->Iterations(1);

void PenData100MBOfRealSamples(benchmark::State& state) {
    ReadPenData(state, RealSamples);
}
BENCHMARK(PenData100MBOfRealSamples)->Unit(benchmark::kMillisecond)->Iterations(1);

// The "|" through an object: enciphered as one block, then deciphered to measure its duration.
void PenData100MBOfBarsThroughTheObject(benchmark::State& state) {
    const auto run = [] {
        qo::TBiometricDataCrypted data;
        data.AddDataBlock(Bars());
        benchmark::DoNotOptimize(data.GetDuration());
    };
    for (auto _ : state) {
        run();
    }
    state.counters["peak_MiB"] = qo::bench::PeakMemoryOf(run) / kMiB;
}
BENCHMARK(PenData100MBOfBarsThroughTheObject)->Unit(benchmark::kMillisecond)->Iterations(1);

// A compressed stored object whose data blocks are the given number of empty items, written as tightly as the
// component text allows.
std::string StoredObjectWithEmptyBlocks(std::size_t blocks) {
    std::string text = "object TBiometricDataPersistent1\nDataBlocks = <";
    text.reserve(text.size() + blocks * 9 + 16);
    for (std::size_t i = 0; i < blocks; ++i) {
        text += "item end ";
    }
    text += ">\nend\n";
    return qo::ZlibCompress(text);
}

// Loads the stored object and deciphers its blocks (the duration asks for them); answers whether it loaded.
bool LoadAndDecipher(const std::string& stored) {
    qo::TBiometricDataPersistent1 data;
    try {
        data.LoadFromString(stored);
    } catch (const qo::QOException&) {
        return false;
    }
    benchmark::DoNotOptimize(data.GetDuration());
    return true;
}

void LoadStoredObject(benchmark::State& state, std::size_t blocks) {
    const std::string stored = StoredObjectWithEmptyBlocks(blocks);
    bool loaded = false;
    for (auto _ : state) {
        loaded = LoadAndDecipher(stored);
    }
    state.counters["stored_KiB"] = static_cast<double>(stored.size()) / 1024;
    state.counters["loaded"] = loaded ? 1 : 0;
    state.counters["peak_MiB"] = qo::bench::PeakMemoryOf([&] { LoadAndDecipher(stored); }) / kMiB;
}

void StoredObjectOf7Point3MillionEmptyBlocks(benchmark::State& state) {
    LoadStoredObject(state, 7'300'000);
}
BENCHMARK(StoredObjectOf7Point3MillionEmptyBlocks)->Unit(benchmark::kMillisecond)->Iterations(1);

void StoredObjectOf65536EmptyBlocks(benchmark::State& state) {
    LoadStoredObject(state, 65'536);
}
BENCHMARK(StoredObjectOf65536EmptyBlocks)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
