#pragma once

#include <memory>
#include <string>
#include <vector>

namespace qo {

class TQoMemorySession;

// One candidate device as the host's reader-selection event sees it.
struct TReader {
    TQoMemorySession* Session = nullptr; // the session of the list, not owned
    std::string Name;                    // the device's display name
    bool IsHSM = false;                  // the device is a remote HSM service
    bool IsHardware = false;             // a known device kind other than a key store, the file system or the store
};

// The candidate devices handed to the session's OnReaderSelection event; the list owns its readers.
class TReaders {
public:
    explicit TReaders(TQoMemorySession* session) : session_(session) {}

    TQoMemorySession* Session() const { return session_; }

    // Creates a reader for the list's session, appends it and returns it.
    TReader& Add();
    void Clear() { readers_.clear(); }

    int Count() const { return static_cast<int>(readers_.size()); }
    TReader& operator[](int index) { return *readers_.at(static_cast<std::size_t>(index)); }
    const TReader& operator[](int index) const { return *readers_.at(static_cast<std::size_t>(index)); }

private:
    TQoMemorySession* session_;
    std::vector<std::unique_ptr<TReader>> readers_;
};

} // namespace qo
