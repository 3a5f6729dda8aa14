// What a settings read and write cost. Callers read settings at the moment they need them and never keep
// copies, so a read of an unchanged store must cost about one stat() of its file: compare
// HiveReadUnchanged and IniReadUnchanged with StatOnly. Writes pay for the lock, a temporary file, two fsyncs
// and a rename.
#include "platform/ini_edit.h"
#include "platform/ini_file.h"
#include "platform/registry_hive.h"

#include "bench_folder.h"

#include <benchmark/benchmark.h>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kKey = "Software\\Orvanta\\Quillora";

// A temporary folder holding a hive and an ini file of a realistic size (a few dozen values in each).
class StoreFiles {
public:
    StoreFiles() {
        qo::platform::RegistryHive hive(HiveFile());
        qo::platform::IniFile ini(IniFile());
        for (int n = 0; n < 40; ++n) {
            const std::string section = "Section" + std::to_string(n % 8);
            hive.WriteString(std::string(kKey) + "\\" + section, "Text" + std::to_string(n),
                             "value " + std::to_string(n));
            hive.WriteDword(std::string(kKey) + "\\" + section, "Number" + std::to_string(n), n);
            ini.WriteString(section, "Key" + std::to_string(n), "value " + std::to_string(n));
        }
        // Files written a moment ago are read again at every read (see ParsedFileCache); these are old.
        const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 60, 0}};
        for (const fs::path& file : {HiveFile(), IniFile()}) {
            ::utimensat(AT_FDCWD, file.c_str(), times, 0);
        }
    }

    fs::path HiveFile() const { return folder_.Path() / "HKEY_CURRENT_USER.reg"; }
    fs::path IniFile() const { return folder_.Path() / "qoca_setting.ini"; }

private:
    qo::bench::BenchFolder folder_;
};

const StoreFiles& Files() {
    static const StoreFiles files;
    return files;
}

void StatOnly(benchmark::State& state) {
    const std::string file = Files().HiveFile().string();
    struct stat info;
    for (auto _ : state) {
        benchmark::DoNotOptimize(::stat(file.c_str(), &info));
    }
}
BENCHMARK(StatOnly);

void HiveReadUnchanged(benchmark::State& state) {
    const qo::platform::RegistryHive hive(Files().HiveFile());
    for (auto _ : state) {
        benchmark::DoNotOptimize(hive.ReadString(std::string(kKey) + "\\Section3", "Text19"));
    }
}
BENCHMARK(HiveReadUnchanged);

void HiveWrite(benchmark::State& state) {
    qo::platform::RegistryHive hive(Files().HiveFile());
    std::uint32_t value = 0;
    for (auto _ : state) {
        hive.WriteDword(std::string(kKey) + "\\Section5", "Counter", ++value);
    }
}
BENCHMARK(HiveWrite)->Unit(benchmark::kMicrosecond);

void IniReadUnchanged(benchmark::State& state) {
    const qo::platform::IniFile ini(Files().IniFile());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ini.ReadString("Section3", "Key19"));
    }
}
BENCHMARK(IniReadUnchanged);

void IniWrite(benchmark::State& state) {
    qo::platform::IniFile ini(Files().IniFile());
    int value = 0;
    for (auto _ : state) {
        ini.WriteString("Section5", "Counter", std::to_string(++value));
    }
}
BENCHMARK(IniWrite)->Unit(benchmark::kMicrosecond);

// Removing a section costs time linear in the file's length, however long the section.
void IniSectionRemoval(benchmark::State& state) {
    std::string text = "[Keep]\nk=v\n[Long]\n";
    for (std::int64_t n = 0; n < state.range(0); ++n) {
        text += "Key" + std::to_string(n) + "=value\n";
    }
    const qo::platform::IniDocument ini = qo::platform::ParseIni(text);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qo::platform::RemoveIniSection(ini, "long"));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(IniSectionRemoval)->RangeMultiplier(8)->Range(1 << 9, 1 << 18)->Complexity()->Unit(benchmark::kMicrosecond);

} // namespace
