/*
 * Rethrows a stored failure to see whether it is a QOException marked as reported; a null or any
 * other failure answers false.
 */
#include "common/qo_exception.h"

namespace qo {

bool IsAlreadyReported(const std::exception_ptr& failure) noexcept {
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
    } catch (const QOException& error) {
        return error.AlreadyReported();
    } catch (...) {
    }
    return false;
}

} // namespace qo
