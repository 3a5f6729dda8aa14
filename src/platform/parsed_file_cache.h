#pragma once

#include "platform/file_snapshot.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qo::platform {

// The parsed form of store files, shared by every reader in the process. Callers read settings at the
// moment they need them and never keep copies, so a read of an unchanged file must cost no more than
// one stat(): a file is parsed again only when its identity (device, inode, size, modification time)
// differs from the one parsed. Since every write replaces the file by rename, no reader sees a stale value.
// Thread-safe; documents are immutable once parsed and stay alive for whoever still holds one.
template <class Document> class ParsedFileCache {
public:
    // Turns a file's bytes into its document; throws PlatformError for a malformed file, which is not kept.
    using Parser = Document (*)(std::string_view bytes, const std::filesystem::path& file);

    explicit ParsedFileCache(Parser parse) : parse_(parse) {}

    // The file's document as the file is now; nothing when the file does not exist.
    std::shared_ptr<const Document> Get(const std::filesystem::path& file) {
        const std::optional<FileIdentity> identity = StatFile(file);
        if (!identity) {
            Forget(file);
            return nullptr;
        }
        {
            const std::lock_guard lock(mutex_);
            const auto found = entries_.find(file.native());
            if (found != entries_.end() && found->second.identity == *identity) {
                return found->second.document;
            }
        }
        const std::optional<FileSnapshot> snapshot = ReadFileSnapshot(file);
        if (!snapshot) {
            Forget(file);
            return nullptr;
        }
        auto document = std::make_shared<const Document>(parse_(snapshot->bytes, file));
        const std::lock_guard lock(mutex_);
        entries_.insert_or_assign(file.native(), Entry{snapshot->identity, document});
        return document;
    }

private:
    struct Entry {
        FileIdentity identity;
        std::shared_ptr<const Document> document;
    };

    void Forget(const std::filesystem::path& file) {
        const std::lock_guard lock(mutex_);
        entries_.erase(file.native());
    }

    Parser parse_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

} // namespace qo::platform
