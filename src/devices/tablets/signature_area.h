#pragma once

// The size of the signature area of a tablet model, and fitting a size to an aspect ratio.

#include "devices/tablets/tablet_models.h"

namespace qo {

class TQoMemorySession;

// The signature area to use. A pad keeps its record's area. A tablet PC's area is sized by the settings
// ("Expert"/"TabletPCSignatureAreaAutoSize", "TabletPCSignatureAreaWidth" and "...Height") from the primary
// monitor, the tablet monitor ("AdvancedSignature"/"TabletMonitorNumber") or the record's screen, never
// smaller than the record's area. Without a session, a temporary one is made for the call.
int GetSignatureAreaWidth(const TTabletModelInfo& info, TQoMemorySession* session);
int GetSignatureAreaHeight(const TTabletModelInfo& info, TQoMemorySession* session);

// Fits width and height to the aspect ratio of the reference size; answers whether it changed them. Unless
// forced, a pair within 2 of the ratio is left alone. With shrink, the pair becomes the largest one of the ratio
// that fits within it; otherwise the height (or, without one, the width) stays and the other side follows the
// ratio, and a pair without either becomes the reference size. Roundings go to the nearest integer, halves to the
// even neighbour. A reference side of 0 or less has no ratio: the answer is false and nothing changes.
bool AdjustToAspectRatio(int& width, int& height, int referenceWidth, int referenceHeight, bool shrink, bool force);

} // namespace qo
