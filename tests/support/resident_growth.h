#pragma once

#include <cstddef>
#include <functional>

namespace qo::test {

// How far the work raised the process's resident memory at its peak above what it held before, in bytes. The
// kernel's peak mark is reset first (/proc/self/clear_refs), so what the process held at an earlier peak does not
// count; threads of the process (a test server) count too. Raises std::runtime_error when the marks cannot be
// read or reset.
std::size_t PeakResidentGrowth(const std::function<void()>& work);

} // namespace qo::test
