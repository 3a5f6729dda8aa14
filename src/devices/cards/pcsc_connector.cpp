/*
 * Wraps the PC/SC service. Init establishes a user-scope context once and reads the reader names.
 * Connect opens a shared connection to the reader chosen by index and reads the card's ATR, and
 * Transmit exchanges APDUs over that connection with the protocol it negotiated. Failures go
 * through Fail to OnError before false is answered, except a missing reader in Init. The context
 * lives until destruction; the card handle lives from Connect to Disconnect, which Connect itself
 * calls first.
 */
#include "devices/cards/pcsc_connector.h"

#include <PCSC/winscard.h>

namespace qo {

const char* PCSCErrorSourceName(TPCSCErrorSource source) {
    switch (source) {
    case esInit:
        return "esInit";
    case esConnect:
        return "esConnect";
    case esGetStatus:
        return "esGetStatus";
    case esTransmit:
        return "esTransmit";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

TPCSCConnector::~TPCSCConnector() {
    // The card is disconnected before the context it was opened in is released.
    Disconnect();
    if (hasContext_) {
        SCardReleaseContext(context_);
    }
}

void TPCSCConnector::Fail(TPCSCErrorSource source, long code) {
    if (OnError) {
        OnError(*this, source, static_cast<std::uint32_t>(code));
    }
}

bool TPCSCConnector::Init() {
    // The reader list is rebuilt on every call, while a context once held is reused.
    readers_.clear();
    if (!hasContext_) {
        SCARDCONTEXT context = 0;
        const LONG rv = SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context);
        if (rv != SCARD_S_SUCCESS) {
            Fail(esInit, rv);
            return false;
        }
        context_ = context;
        hasContext_ = true;
    }
    DWORD size = 0;
    // The first call asks only for the size of the multi-string; the second fills a buffer of that
    // size.
    LONG rv = SCardListReaders(context_, nullptr, nullptr, &size);
    std::string names;
    if (rv == SCARD_S_SUCCESS) {
        names.assign(size, '\0');
        rv = SCardListReaders(context_, nullptr, names.data(), &size);
    }
    // Having no reader is not reported to OnError, only answered as false.
    if (rv == SCARD_E_NO_READERS_AVAILABLE) {
        return false;
    }
    if (rv != SCARD_S_SUCCESS) {
        Fail(esInit, rv);
        return false;
    }
    // A multi-string: names ended by NUL, the list by an empty name.
    for (std::size_t start = 0; start < names.size() && names[start] != '\0';) {
        const std::size_t end = names.find('\0', start);
        readers_.push_back(names.substr(start, end - start));
        start = end + 1;
    }
    return !readers_.empty();
}

bool TPCSCConnector::Connect() {
    // Any previous connection ends first, so a failed Connect leaves no connection behind.
    Disconnect();
    if (!hasContext_ || readerIndex_ < 0 || readerIndex_ >= static_cast<int>(readers_.size())) {
        // A missing context or an index outside the list, such as the initial -1, is reported as
        // an unknown reader.
        Fail(esConnect, SCARD_E_UNKNOWN_READER);
        return false;
    }
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    LONG rv = SCardConnect(context_, readers_[readerIndex_].c_str(), SCARD_SHARE_SHARED,
                           SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol);
    if (rv != SCARD_S_SUCCESS) {
        Fail(esConnect, rv);
        return false;
    }
    card_ = card;
    protocol_ = protocol;
    DWORD state = 0;
    DWORD readerLength = 0;
    BYTE atr[MAX_ATR_SIZE];
    DWORD atrLength = sizeof atr;
    rv = SCardStatus(card, nullptr, &readerLength, &state, &protocol, atr, &atrLength);
    if (rv != SCARD_S_SUCCESS) {
        Fail(esGetStatus, rv);
        atr_.clear();
        // A status failure is reported, but the connection stays: the call answers true with an
        // empty ATR, and OnCardActive is not raised.
        return true;
    }
    atr_.assign(reinterpret_cast<const char*>(atr), atrLength);
    if (OnCardActive) {
        OnCardActive(*this);
    }
    return true;
}

void TPCSCConnector::Disconnect() {
    if (card_ != 0) {
        SCardDisconnect(card_, SCARD_LEAVE_CARD);
        card_ = 0;
    }
    atr_.clear();
}

bool TPCSCConnector::Transmit(const std::string& apdu, std::string& response) {
    // A T=1 connection uses the T=1 protocol header, and any other protocol uses the T=0 one.
    const SCARD_IO_REQUEST* pci = protocol_ == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1 : SCARD_PCI_T0;
    BYTE buffer[MAX_BUFFER_SIZE_EXTENDED];
    DWORD length = sizeof buffer;
    const LONG rv =
        SCardTransmit(card_, pci, reinterpret_cast<const BYTE*>(apdu.data()), apdu.size(), nullptr, buffer, &length);
    if (rv != SCARD_S_SUCCESS) {
        Fail(esTransmit, rv);
        return false;
    }
    // The response keeps the card's trailing status word; length is the number of bytes the
    // service wrote.
    response.assign(reinterpret_cast<const char*>(buffer), length);
    return true;
}

} // namespace qo
