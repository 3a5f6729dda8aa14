#include "app/program_constants.h"

#include "common/embedded_resources.h"
#include "common/screen_cursors.h"

#include <atomic>

namespace qo {

namespace {

// The pen's tip in the image of the signing cursor, its lowest-left pixel.
constexpr int kSignCursorHotSpotX = 1;
constexpr int kSignCursorHotSpotY = 30;

std::atomic<bool> signatureFormatRegistered{false};

} // namespace

void ConstantsModuleStartUp() {
    InstallScreenCursor(kSignCursorNumber, GetResource(kSignCursorResource), kSignCursorHotSpotX, kSignCursorHotSpotY);
    signatureFormatRegistered = true;
}

std::string_view SignatureClipboardFormat() {
    return signatureFormatRegistered ? kSignatureClipboardFormatName : std::string_view();
}

} // namespace qo
