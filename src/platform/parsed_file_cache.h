#pragma once

#include "platform/file_snapshot.h"
#include "platform/platform_error.h"
#include "platform/store_problems.h"

#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qo::platform {

// A file whose modification time lies less than this before a read may still be rewritten in place within
// the same tick of a coarse file-system clock, keeping its size: its identity proves nothing yet.
inline constexpr std::int64_t kUnsettledSeconds = 2;

// The parsed form of store files, shared by every reader in the process. Callers read settings at the
// moment they need them and never keep copies, so a read of an unchanged file must cost no more than
// one stat(): a file is parsed again only when its identity (device, inode, size, modification time)
// differs from the one parsed. Every write of the program replaces the file by rename, so no reader sees a
// stale value; a file modified less than kUnsettledSeconds ago is read again, and parsed again when its
// bytes changed, so that another program's rewrite in place is seen too.
//
// A file that cannot be read or parsed reads as missing: a damaged store stops nothing. Its reason is
// reported (ReportStoreProblem) once per version of the file, as are the problems a document lists (the
// lines a lenient parser skipped: a `problems` member of the document, when it has one).
// Thread-safe; documents are immutable once parsed and stay alive for whoever still holds one.
template <class Document> class ParsedFileCache {
public:
    // Turns a file's bytes into its document; throws PlatformError for a file it cannot make sense of.
    using Parser = Document (*)(std::string bytes, const std::filesystem::path& file);

    explicit ParsedFileCache(Parser parse) : parse_(parse) {}

    // The file's document as the file is now; nothing when the file does not exist or is damaged.
    std::shared_ptr<const Document> Get(const std::filesystem::path& file) {
        std::optional<FileIdentity> identity;
        try {
            identity = StatFile(file);
        } catch (const PlatformError& error) {
            Keep(file, Entry{std::nullopt, nullptr, {}, {Unusable(error)}});
            return nullptr;
        }
        if (!identity) {
            Forget(file);
            return nullptr;
        }
        if (IsSettled(*identity)) {
            const std::lock_guard lock(mutex_);
            const auto found = entries_.find(file.native());
            if (found != entries_.end() && found->second.identity == *identity) {
                return found->second.document;
            }
        }
        std::optional<FileSnapshot> snapshot;
        try {
            snapshot = ReadFileSnapshot(file);
        } catch (const PlatformError& error) {
            Keep(file, Entry{identity, nullptr, {}, {Unusable(error)}});
            return nullptr;
        }
        if (!snapshot) {
            Forget(file);
            return nullptr;
        }
        Entry entry{snapshot->identity, nullptr, {}, {}};
        if (!IsSettled(snapshot->identity)) {
            // Read again only because it is young, and found as it was: the parse would give the same.
            const std::lock_guard lock(mutex_);
            const auto found = entries_.find(file.native());
            if (found != entries_.end() && found->second.document && found->second.identity == entry.identity &&
                found->second.bytes == snapshot->bytes) {
                return found->second.document;
            }
            entry.bytes = snapshot->bytes;
        }
        try {
            auto document = std::make_shared<const Document>(parse_(std::move(snapshot->bytes), file));
            if constexpr (requires { document->problems; }) {
                entry.problems = document->problems;
            }
            entry.document = std::move(document);
        } catch (const PlatformError& error) {
            entry.problems = {Unusable(error)};
        }
        auto document = entry.document;
        Keep(file, std::move(entry));
        return document;
    }

private:
    struct Entry {
        std::optional<FileIdentity> identity; // nothing: the file could not even be examined
        std::shared_ptr<const Document> document;
        std::string bytes; // of a young version, to tell a rewrite in place from the same bytes
        std::vector<std::string> problems;
    };

    static std::string Unusable(const PlatformError& error) {
        return std::string(error.what()) + " (its values read as missing)";
    }

    static bool IsSettled(const FileIdentity& identity) {
        timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        return identity.modifiedSeconds < now.tv_sec - kUnsettledSeconds ||
               (identity.modifiedSeconds == now.tv_sec - kUnsettledSeconds &&
                identity.modifiedNanoseconds < now.tv_nsec);
    }

    // Stores the entry and reports its problems unless this version of the file reported the same already.
    void Keep(const std::filesystem::path& file, Entry entry) {
        std::vector<std::string> fresh;
        {
            const std::lock_guard lock(mutex_);
            Entry& kept = entries_[file.native()];
            if (kept.identity != entry.identity || kept.problems != entry.problems) {
                fresh = entry.problems;
            }
            kept = std::move(entry);
        }
        for (const std::string& problem : fresh) {
            ReportStoreProblem(problem);
        }
    }

    void Forget(const std::filesystem::path& file) {
        const std::lock_guard lock(mutex_);
        entries_.erase(file.native());
    }

    Parser parse_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace qo::platform
