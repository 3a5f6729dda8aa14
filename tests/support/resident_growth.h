#pragma once

#include <cstddef>
#include <functional>

namespace qo::test {

// How far the work raised the process's resident memory at its peak above what it held before, in bytes. The
// kernel's peak mark is reset first (/proc/self/clear_refs), so what the process held at an earlier peak does not
// count; threads of the process (a test server) count too. Where the mark cannot be reset (a kernel or sandbox
// that lets no one write /proc/self/clear_refs), the work still runs, 0 is answered and the running test is
// skipped with the reason; in CI (CI set), where the measure must be made, the test fails instead. Raises
// std::runtime_error when the marks cannot be read.
std::size_t PeakResidentGrowth(const std::function<void()>& work);

} // namespace qo::test
