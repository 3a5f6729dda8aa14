#pragma once

#include "common/qo_exception.h"

#include <cstdint>
#include <string_view>

namespace qo {

// A pen sample text that does not begin with the six fields of a stroke; the text comes from the remote client, so it
// is checked before anything of it is used.
class ESignatureStrokeFormat : public QOException {
public:
    using QOException::QOException;
};

// One pen sample sent by the terminal-server client. The meaning of the five integers is fixed by the sender
// and the host; this program only passes them on. The colour parts hold the colour's red, green and blue bytes.
struct TSignatureStroke {
    std::int32_t Red = 0;
    std::int32_t Value3 = 0;
    std::int32_t Value5 = 0;
    std::int32_t Value4 = 0;
    std::int32_t Value1 = 0;
    std::int32_t Value2 = 0;
    std::int32_t Blue = 0;
    std::int32_t Green = 0;

    // Fills the stroke from one text of six or more ";"-separated fields (empty fields are dropped): Value1 to
    // Value5 as decimal integers, then the colour ("0", or "#" and six hexadecimal digits; any other text is
    // black); fields after the sixth are ignored. A text of fewer fields or with an integer field that is no
    // 32-bit decimal number raises ESignatureStrokeFormat and leaves the stroke as it was.
    void LoadFromText(std::string_view text);
};

} // namespace qo
