#pragma once

// The XML parser takes its memory through one pair of functions for the whole process. The program installs its
// own pair before main() runs: they are malloc and free, and they count what the parser takes on a thread while
// a budget lives there. Any block is freed by free, whichever pair took it, so a document made before the pair was
// installed, or by another thread, frees as usual; the parser's other users (SOAP, the service registry) are
// counted against nothing.

#include <cstddef>

namespace qo {

// While it lives, what the parser takes on this thread counts against a number of bytes; once a request would pass
// it, the parser gets no memory and reports "out of memory". One budget per thread at a time.
class TXmlMemoryBudget {
public:
    explicit TXmlMemoryBudget(std::size_t bytes);
    ~TXmlMemoryBudget();
    TXmlMemoryBudget(const TXmlMemoryBudget&) = delete;
    TXmlMemoryBudget& operator=(const TXmlMemoryBudget&) = delete;

    // Whether a request of the parser was refused because it would have passed the budget.
    bool Exhausted() const { return exhausted_; }
    // What the parser holds now of what it took under this budget.
    std::size_t Used() const { return used_; }

private:
    friend struct TXmlMemoryFunctions;

    std::size_t limit_;
    std::size_t used_ = 0;
    bool exhausted_ = false;
    TXmlMemoryBudget* outer_;
};

} // namespace qo
