#pragma once

// The XML parser takes its memory through one pair of functions for the whole process. The program installs its
// own pair while its static objects are made, before a second thread can run: they are malloc and free, as the
// parser's own pair is, and they count what the parser takes on a thread while a budget lives there. Any block is
// freed by free, whichever pair took it, so a document made before the pair was installed, or on another thread,
// frees as usual; the parser's other users (SOAP, the service registry) are counted against nothing.

#include <cstddef>

namespace qo {

// While it lives, what the parser takes on this thread counts against a number of bytes; once a request would pass
// it, the parser gets no memory and reports "out of memory". A budget made while another lives on the same thread
// counts alone until it ends.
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
