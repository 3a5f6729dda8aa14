// The data module's download of 8 MiB from a loopback HTTPS server, against a bare libcurl easy handle that
// fills a std::string from the same server in the same run. The goal: the data module within 1.2 times the
// bare handle.
#include "app/data_module.h"
#include "support/loopback_server.h"
#include "support/session_environment.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <sstream>
#include <string>

namespace {

// Both benchmarks fetch the same "/8mib" address from one loopback server that a shared fixture
// sets up. Each iteration downloads the whole body, either through the data module into a stream
// or through a reused libcurl easy handle into a string. A failed download ends the benchmark with
// an error, and both report bytes processed.
constexpr std::size_t kBodySize = 8u << 20;

struct DownloadFixture {
    qo::test::SessionEnvironment environment;
    qo::test::TestTlsIdentities identities;
    qo::test::LoopbackServer server{identities.Server};
    std::string caFile;

    DownloadFixture() {
        // The CA file's path goes to the bare handle so that it trusts the server's certificate.
        caFile = identities.TrustTestCa();
        // The body is 8 << 20 = 8,388,608 bytes of 'x'.
        server.Answer("/8mib", qo::test::ScriptedAnswer(200, std::string(kBodySize, 'x')));
    }
};

// A function-local static is built on first use, so the server and identities are set up once and
// both benchmarks share them.
DownloadFixture& Fixture() {
    static DownloadFixture fixture;
    return fixture;
}

void DataModuleDownloadToStream(benchmark::State& state) {
    qo::TDM& dataModule = qo::GetTDM(Fixture().environment.Session());
    const std::string address = Fixture().server.Url("/8mib");
    for (auto _ : state) {
        std::stringstream stream;
        // The expected size and a deadline derived from it are passed along with the address.
        if (!dataModule.DownloadToStream(address, stream, kBodySize, qo::AnswerDeadlineMs(kBodySize))) {
            state.SkipWithError("the download failed");
            break;
        }
        benchmark::DoNotOptimize(stream);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

// Returning the full byte count tells libcurl every byte was taken; any other value makes the
// transfer fail.
size_t AppendToString(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

void BareCurlIntoString(benchmark::State& state) {
    const std::string address = Fixture().server.Url("/8mib");
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, Fixture().caFile.c_str());
    // An empty proxy string makes libcurl use no proxy, even one set in the environment.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendToString);
    for (auto _ : state) {
        std::string body;
        // The handle is reused across iterations, but each iteration's string is new, so the write
        // target is set again.
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        // A short or long body counts as a failure too.
        if (curl_easy_perform(easy) != CURLE_OK || body.size() != kBodySize) {
            state.SkipWithError("the bare download failed");
            break;
        }
        benchmark::DoNotOptimize(body);
    }
    curl_easy_cleanup(easy);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBodySize));
}

BENCHMARK(BareCurlIntoString)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DataModuleDownloadToStream)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
