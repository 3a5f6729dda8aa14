/*
 * Recognises the event texts that the terminal-server client returns and extracts their id and
 * parameters. ParseClientEvent matches the pattern, bounds the data length and decodes it.
 * ReadParamsEntry then reads the "params" entry of the decoded ZIP archive in memory with libzip.
 * Every failure leaves the parameters empty and writes one log line with the id and the reason,
 * never the data.
 */
#include "devices/terminal_server/client_event.h"

#include "common/base64_codec.h"
#include "common/program_log.h"
#include "common/reg_expr.h"

#include <zip.h>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace qo {

namespace {

// The data may be Base64 wrapped over several lines: "." takes line breaks too.
constexpr char kClientEventPattern[] = R"((?s)@ED://([\w\.-]+)(\?(.*)|))";
constexpr char kParamsEntry[] = "params";

// One functor serves both handle types: zip_discard closes the archive without writing anything
// back.
struct TZipDeleter {
    void operator()(zip_t* archive) const noexcept { zip_discard(archive); }
    void operator()(zip_file_t* file) const noexcept { zip_fclose(file); }
};

// The entry "params" of a ZIP archive in memory; none when the bytes are no archive, the entry is missing or
// cannot be read, or it inflates beyond the bound.
std::optional<std::string> ReadParamsEntry(std::span<const unsigned char> archiveBytes, std::string& problem) {
    zip_error_t error;
    zip_error_init(&error);
    // A freep of 0 means the source never frees the bytes, so archiveBytes must outlive the
    // archive; it does, because the archive is local.
    zip_source_t* source = zip_source_buffer_create(archiveBytes.data(), archiveBytes.size(), 0, &error);
    if (!source) {
        problem = "the archive cannot be read";
        return std::nullopt;
    }
    // On success the archive owns the source; on failure the source stays the caller's, hence
    // zip_source_free below.
    const std::unique_ptr<zip_t, TZipDeleter> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        problem = "the data is no ZIP archive";
        return std::nullopt;
    }
    const zip_int64_t index = zip_name_locate(archive.get(), kParamsEntry, 0);
    if (index < 0) {
        problem = "the archive has no entry \"params\"";
        return std::nullopt;
    }
    const std::unique_ptr<zip_file_t, TZipDeleter> entry(
        zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
    if (!entry) {
        problem = "the entry \"params\" cannot be read";
        return std::nullopt;
    }
    std::string params;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const zip_int64_t read = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (read < 0) {
            problem = "the entry \"params\" cannot be read";
            return std::nullopt;
        }
        // A read of 0 is the end of the entry, so an empty entry gives an empty string, not none.
        if (read == 0) {
            return params;
        }
        // The check counts the bytes actually inflated, before they are appended. With 4 MiB
        // already read, a further chunk of 1 byte fails.
        if (params.size() + static_cast<std::size_t>(read) > kMaxClientEventParamsLength) {
            problem = "the entry \"params\" is longer than " + std::to_string(kMaxClientEventParamsLength) + " bytes";
            return std::nullopt;
        }
        params.append(buffer.data(), static_cast<std::size_t>(read));
    }
}

} // namespace

bool IsClientEvent(std::string_view result) {
    // The prefix test is case-sensitive.
    return result.starts_with(kClientEventMarker);
}

TClientEvent ParseClientEvent(const std::string& result) {
    const auto groups = FindRegExprGroups(kClientEventPattern, result);
    if (!groups) {
        // A text that does not match gives an empty id and writes no log line.
        return {};
    }
    // Group 1 is the id; group 3 is the text after "?", which is empty when there is no "?" or
    // nothing follows it.
    TClientEvent event{(*groups)[1], {}};
    const std::string& data = (*groups)[3];
    if (data.empty()) {
        return event;
    }
    std::string problem;
    // The bound of 1 MiB applies to the Base64 text, before any decoding.
    if (data.size() > kMaxClientEventDataLength) {
        problem = "the data is longer than " + std::to_string(kMaxClientEventDataLength) + " bytes";
    } else {
        std::vector<unsigned char> archiveBytes;
        if (!DecodeIfEncoded(std::span(reinterpret_cast<const unsigned char*>(data.data()), data.size()),
                             archiveBytes)) {
            problem = "the data is no Base64";
        } else if (auto params = ReadParamsEntry(archiveBytes, problem)) {
            event.Params = std::move(*params);
            return event;
        }
    }
    // Only the id and the reason are logged.
    WriteLogLine("TQOTSServer: client event " + event.Id + " without parameters: " + problem);
    return event;
}

} // namespace qo
