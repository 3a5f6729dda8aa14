#pragma once

#include "devices/cards/card_reader_filter.h"
#include "devices/cards/smart_card.h"

#include <optional>
#include <string>

namespace qo {

class Pkcs11Session;
class TQoMemorySession;
class TReaders;

// Builds the candidate devices that the filter allows and chooses one: through the caller's readers (which come
// back filled, and nothing is chosen), the session's OnReaderSelection event, the parameters "ReaderName" and
// "ReaderIndex", silent mode, the remembered device ("General"/"LastReader") or the reader dialog. Answers a copy
// of the chosen candidate, or nothing; cancelled tells whether the user or the host cancelled. A PKCS#11 library
// that cannot be loaded raises its error.
std::optional<TSmartCard> SelectSmartCard(TQoMemorySession& session, const TCardReaderFilter& filter, bool& cancelled,
                                          TReaders* readers = nullptr);

// The device code shown for a chosen card: for scOberthur cards, eight bytes of the card's file D003 read
// through PC/SC from the reader the card is named after; for other kinds the serial number of the token of
// the session (empty without one). A failed exchange leaves the code empty and logs why.
std::string GetDeviceCode(const Pkcs11Session* session, const TSmartCard& card);

} // namespace qo
