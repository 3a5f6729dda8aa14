#pragma once

#include <mutex>
#include <utility>

namespace qo::platform {

// A process-wide value that tests may replace (the seams of the platform layer) while other threads read it.
template <class T> class GuardedValue {
public:
    explicit GuardedValue(T value) : value_(std::move(value)) {}

    T Get() const {
        const std::lock_guard lock(mutex_);
        return value_;
    }
    void Set(T value) {
        const std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_;
};

} // namespace qo::platform
