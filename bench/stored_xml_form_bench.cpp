// Stored XML forms under load: how long reading one takes, and how much memory it needs at its peak (measured in a
// child process, the document already built there).
//   - 65,536 items in a collection with a 64 KiB name (590 KB), taken;
//   - 65,537 items in a collection with a 1 MiB name (2.5 MB), refused;
//   - 65,536 items in a collection with a 16 MiB name (34 MB), taken;
//   - 28 MB of items behind a document type whose ignore section holds a quote, refused: goal, no tree built.
// Reading a document takes time in proportion to its length, whatever the length of its names.
#include "common/component_xml_format.h"
#include "common/qo_exception.h"

#include "peak_memory.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

// The items of a collection, each as short as the form allows.
std::string Items(std::size_t count) {
    std::string items;
    for (items.reserve(count * 7); count > 0; --count) {
        items += "<item/>";
    }
    return items;
}

std::string LongNamedCollection(std::size_t nameLength, std::size_t items) {
    const std::string name(nameLength, 'P');
    return "<?xml version=\"1.0\"?><TObj><" + name + ">" + Items(items) + "</" + name + "></TObj>";
}

// An ignore section with a quote in the document type, then 28 MB of items in one collection.
std::string ItemsBehindAnIgnoreSection() {
    constexpr std::size_t kItems = 28u * 1000 * 1000 / 7;
    return "<?xml version=\"1.0\"?><!DOCTYPE TObj [<![IGNORE[ ' ]]>]><TObj><Points>" + Items(kItems) +
           "</Points></TObj>";
}

// Reads the document; answers whether it was taken.
bool Read(const std::string& document) {
    try {
        benchmark::DoNotOptimize(qo::ParseComponentXml(document).properties.size());
        return true;
    } catch (const qo::QOException&) {
        return false;
    }
}

void ReadStoredXmlForm(benchmark::State& state, const std::string& document) {
    bool taken = false;
    for (auto _ : state) {
        taken = Read(document);
    }
    state.counters["form_MB"] = static_cast<double>(document.size()) / 1e6;
    state.counters["taken"] = taken ? 1 : 0;
    state.counters["peak_MiB"] = qo::bench::PeakMemoryOf([&] { Read(document); }) / kMiB;
}

void StoredXmlFormOf65536ItemsNamed64KiBTaken(benchmark::State& state) {
    ReadStoredXmlForm(state, LongNamedCollection(64 * 1024, 65'536));
}
BENCHMARK(StoredXmlFormOf65536ItemsNamed64KiBTaken)->Unit(benchmark::kMillisecond)->Iterations(1);

void StoredXmlFormOf65537ItemsNamed1MiBRefused(benchmark::State& state) {
    ReadStoredXmlForm(state, LongNamedCollection(1024 * 1024, 65'537));
}
BENCHMARK(StoredXmlFormOf65537ItemsNamed1MiBRefused)->Unit(benchmark::kMillisecond)->Iterations(1);

void StoredXmlFormOf65536ItemsNamed16MiBTaken(benchmark::State& state) {
    ReadStoredXmlForm(state, LongNamedCollection(16 * 1024 * 1024, 65'536));
}
BENCHMARK(StoredXmlFormOf65536ItemsNamed16MiBTaken)->Unit(benchmark::kMillisecond)->Iterations(1);

void StoredXmlFormOf28MBBehindAnIgnoreSection(benchmark::State& state) {
    ReadStoredXmlForm(state, ItemsBehindAnIgnoreSection());
}
BENCHMARK(StoredXmlFormOf28MBBehindAnIgnoreSection)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
