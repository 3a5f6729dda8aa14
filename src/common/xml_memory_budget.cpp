#include "common/xml_memory_budget.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <malloc.h>

namespace qo {

namespace {

thread_local TXmlMemoryBudget* tBudget = nullptr;

} // namespace

struct TXmlMemoryFunctions {
    static void* Allocate(std::size_t size) {
        TXmlMemoryBudget* budget = tBudget;
        // A block may be larger than asked for, so the count can pass the limit by a little.
        if (budget != nullptr && (budget->used_ > budget->limit_ || size > budget->limit_ - budget->used_)) {
            budget->exhausted_ = true;
            return nullptr;
        }
        void* block = std::malloc(size);
        if (budget != nullptr && block != nullptr) {
            budget->used_ += ::malloc_usable_size(block);
        }
        return block;
    }

    // A block taken before the budget began is not in its count; it cannot take the count below nothing.
    static void Free(void* block) {
        if (TXmlMemoryBudget* budget = tBudget; budget != nullptr && block != nullptr) {
            budget->used_ -= std::min(budget->used_, ::malloc_usable_size(block));
        }
        std::free(block);
    }
};

namespace {

// Installed while the program's static objects are made, before any thread but the first runs.
const bool kInstalled = [] {
    pugi::set_memory_management_functions(TXmlMemoryFunctions::Allocate, TXmlMemoryFunctions::Free);
    return true;
}();

} // namespace

TXmlMemoryBudget::TXmlMemoryBudget(std::size_t bytes) : limit_(bytes), outer_(tBudget) {
    tBudget = this;
}

TXmlMemoryBudget::~TXmlMemoryBudget() {
    tBudget = outer_;
}

} // namespace qo
