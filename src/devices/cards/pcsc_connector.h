#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qo {

// Where a smart-card service call failed.
enum TPCSCErrorSource { esInit, esConnect, esGetStatus, esTransmit };

// The name of an error source as logs show it ("esConnect").
const char* PCSCErrorSourceName(TPCSCErrorSource source);

// The smart-card service seen through one reader at a time: a user-scope context, the readers in the service's
// order, a shared connection (T=0 or T=1) to the selected reader, the card's ATR and APDU exchange. Failures
// are reported to OnError with the service's code (an unsigned 32-bit number) and answered as false.
class TPCSCConnector {
public:
    using TErrorEvent = std::function<void(TPCSCConnector& sender, TPCSCErrorSource source, std::uint32_t code)>;
    using TCardActiveEvent = std::function<void(TPCSCConnector& sender)>;

    TPCSCConnector() = default;
    ~TPCSCConnector();
    TPCSCConnector(const TPCSCConnector&) = delete;
    TPCSCConnector& operator=(const TPCSCConnector&) = delete;

    TErrorEvent OnError;
    // Raised by Connect while connected to a reader that holds a card, once its ATR is known.
    TCardActiveEvent OnCardActive;

    // Establishes the context and lists the readers; false when that fails or there is no reader.
    bool Init();
    const std::vector<std::string>& ReaderList() const { return readers_; }
    // The reader that Connect uses, by its position in ReaderList.
    void SetUseReaderNum(int index) { readerIndex_ = index; }
    int UseReaderNum() const { return readerIndex_; }

    bool Connect();
    // Ends the connection and leaves the card as it is.
    void Disconnect();
    bool Connected() const { return card_ != 0; }
    // The card's ATR as raw bytes, as the service reported it at Connect.
    const std::string& AttrCardATR() const { return atr_; }
    // Sends an APDU (raw bytes) with the connection's protocol and answers the response with its status word.
    bool Transmit(const std::string& apdu, std::string& response);

private:
    void Fail(TPCSCErrorSource source, long code);

    long context_ = 0;
    bool hasContext_ = false;
    long card_ = 0;
    unsigned long protocol_ = 0;
    int readerIndex_ = -1;
    std::vector<std::string> readers_;
    std::string atr_;
};

} // namespace qo
