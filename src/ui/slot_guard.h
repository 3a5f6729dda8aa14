#pragma once

#include "ui/qo_application.h"

#include <exception>
#include <utility>

namespace qo {

namespace detail {

template <typename Slot, typename Class, typename Result, typename... Arguments>
auto GuardedSlot(Slot slot, Result (Class::*)(Arguments...) const) {
    return [slot = std::move(slot)](Arguments... arguments) {
        try {
            slot(std::forward<Arguments>(arguments)...);
        } catch (...) {
            HandleUnexpectedException(std::current_exception());
        }
    };
}

template <typename Slot, typename Class, typename Result, typename... Arguments>
auto GuardedSlot(Slot slot, Result (Class::*)(Arguments...)) {
    return [slot = std::move(slot)](Arguments... arguments) mutable {
        try {
            slot(std::forward<Arguments>(arguments)...);
        } catch (...) {
            HandleUnexpectedException(std::current_exception());
        }
    };
}

} // namespace detail

// Wraps a slot (a lambda) so that an exception it raises ends at the handler of last resort instead of crossing
// the event loop. The wrapper takes exactly the slot's arguments:
//   connect(button, &QPushButton::clicked, this, GuardSlot([this] { ... }));
template <typename Slot> auto GuardSlot(Slot slot) {
    return detail::GuardedSlot(std::move(slot), &Slot::operator());
}

} // namespace qo
