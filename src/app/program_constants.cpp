#include "app/program_constants.h"

#include <atomic>

namespace qo {

namespace {

std::atomic<bool> signatureFormatRegistered{false};

} // namespace

void ConstantsModuleStartUp() {
    signatureFormatRegistered = true;
}

std::string_view SignatureClipboardFormat() {
    return signatureFormatRegistered ? kSignatureClipboardFormatName : std::string_view();
}

} // namespace qo
