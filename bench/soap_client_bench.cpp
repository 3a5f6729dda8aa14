// A SOAP call against a bare libcurl POST of the same bytes, both to one loopback HTTPS server on a fresh
// connection each time: what the SOAP layer adds (envelope hooks, headers, parsing the answer). And masking
// and logging a large answer against logging a copy of it unmasked.
#include "common/program_log.h"
#include "services/transport/soap_client.h"
#include "services/transport/soap_log_mask.h"
#include "support/loopback_server.h"
#include "support/settings_fixture.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <memory>
#include <string>

namespace {

// Its Namespace feeds both the request that the SOAP call writes and the envelope that the bare
// POST sends, so the two post the same body.
constexpr qo::SoapPortDescriptor kPort{"urn:bench:port", "", false, {}, {}};

// One server and trust for the whole run.
struct Loopback {
    // Built once, before the first benchmark runs, so none of this work is timed.
    Loopback() {
        // The bare POST trusts what the client trusts, read the same way: the test CA's file, and the system store
        // through libcurl's folder of it.
        caFile = tls.TrustTestCa();
        std::string items;
        // Each item is about 120 bytes, so the loop stops after some 170 items, once the answer
        // passes 20,000 bytes.
        for (int i = 0; items.size() < 20'000; ++i) {
            items += "<return><objects><label>object " + std::to_string(i) +
                     "</label><value>MIIBIjANBgkqhkiG9w0BAQEFAAOCAQ8AMIIBCgKCAQEA</value></objects></return>";
        }
        answer = "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
                 "<ns:enrollCertsResponse xmlns:ns=\"urn:bench:port\">" +
                 items + "</ns:enrollCertsResponse></S:Body></S:Envelope>";
        // Every POST to /ws gets this same answer, so the bare POST can check what it received by
        // its length alone.
        server.Answer("/ws", qo::test::ScriptedAnswer(200, answer, {{"Content-Type", "text/xml; charset=utf-8"}}));
        csr = std::string(1500, 'Q');
        envelope = qo::SoapRequestWriter(kPort.Namespace, "enrollCerts")
                       .Param("authenticationToken", std::string("dG9rZW4="))
                       .Param("csr", std::vector<std::string>{csr, csr})
                       .Envelope();
    }
    // Members are built in the order they are declared: tls must stay above server, which takes
    // its identity.
    qo::test::SettingsEnvironment settings;
    qo::test::TestTlsIdentities tls;
    std::string caFile;
    qo::test::LoopbackServer server{tls.Server};
    std::string answer;
    std::string csr;
    std::string envelope;
};

// A function-local static, built on first use and shared by all four benchmarks; the logging
// benchmarks call it only so that the same environment exists before they log.
Loopback& Shared() {
    static Loopback loopback;
    return loopback;
}

void SoapCallEnrollSized(benchmark::State& state) {
    Loopback& loopback = Shared();
    for (auto _ : state) {
        // A new client each iteration, so no connection carries over between calls; the bare POST
        // gets the same through CURLOPT_FRESH_CONNECT.
        qo::SoapClient client(kPort, loopback.server.Url("/ws"));
        client.PeerCheck = [](X509*) {
            return true;
        }; // a fresh connection for every call
        const qo::SoapResponse response =
            client.Invoke(qo::SoapRequestWriter(kPort.Namespace, "enrollCerts")
                              .Param("authenticationToken", std::string("dG9rZW4="))
                              .Param("csr", std::vector<std::string>{loopback.csr, loopback.csr}));
        // Reading the parsed element keeps the parsing of the answer inside the measured work.
        benchmark::DoNotOptimize(response.Element());
    }
}
BENCHMARK(SoapCallEnrollSized)->Unit(benchmark::kMillisecond);

// The libcurl write callback: it appends each chunk to the string and reports every byte as taken,
// since any other count makes libcurl abort the transfer.
size_t Append(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

void BareCurlPostSameBytes(benchmark::State& state) {
    Loopback& loopback = Shared();
    const std::string address = loopback.server.Url("/ws");
    for (auto _ : state) {
        CURL* easy = curl_easy_init();
        std::string body;
        curl_slist* headers = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
        headers = curl_slist_append(headers, "SOAPAction: \"\"");
        curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
        curl_easy_setopt(easy, CURLOPT_CAINFO, loopback.caFile.c_str());
        // CURLOPT_POSTFIELDS does not copy the body, so it points into the shared envelope, which
        // outlives every transfer; the explicit size spares a strlen.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, loopback.envelope.c_str());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(loopback.envelope.size()));
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Append);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        // Success is judged by length only: an answer of any other size, or a failed transfer,
        // marks the benchmark as errored.
        if (curl_easy_perform(easy) != CURLE_OK || body.size() != loopback.answer.size()) {
            state.SkipWithError("the bare POST failed");
        }
        // The header list is freed only after the transfer, since libcurl reads it during
        // curl_easy_perform.
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
    }
}
BENCHMARK(BareCurlPostSameBytes)->Unit(benchmark::kMillisecond);

std::string LargeAnswer() {
    std::string text = "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body><r>";
    // Items of about 130 bytes each, repeated until the text passes 2,000,000 bytes, each carrying
    // a password element for the masking to act on.
    for (int i = 0; text.size() < 2'000'000; ++i) {
        text += "<item><id>" + std::to_string(i) +
                "</id><password>secret</password><cert>MIIBIjANBgkqhkiG9w0BAQEFAAOC"
                "AQ8AMIIBCgKCAQEAwv8xK5mG</cert></item>";
    }
    return text + "</r></S:Body></S:Envelope>";
}

void MaskAndLogLargeAnswer(benchmark::State& state) {
    Shared();
    // Built once, outside the timed loop, so only masking and logging are measured.
    const std::string answer = LargeAnswer();
    for (auto _ : state) {
        qo::WriteLogLine("TQOWebService.AfterExecute bench: MethodName=op , Response=" +
                         qo::MaskSoapSecrets(answer, false));
    }
}
BENCHMARK(MaskAndLogLargeAnswer)->Unit(benchmark::kMillisecond);

void CopyAndLogLargeAnswer(benchmark::State& state) {
    Shared();
    const std::string answer = LargeAnswer();
    for (auto _ : state) {
        // The explicit copy builds a full-size string as masking does, so the difference between
        // the two benchmarks is the work of masking itself.
        qo::WriteLogLine("TQOWebService.AfterExecute bench: MethodName=op , Response=" + std::string(answer));
    }
}
BENCHMARK(CopyAndLogLargeAnswer)->Unit(benchmark::kMillisecond);

} // namespace
