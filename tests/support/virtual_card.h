#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace qo::test {

// The readers of the test pcscd (tests/support/pcsc/reader.conf.d), index 0 and 1.
std::string VirtualReaderName(int index);

// A card in a virtual reader of the test pcscd, speaking the vpcd socket protocol: messages of a 2-byte
// big-endian length and a payload; a 1-byte payload is a control (0 off, 1 on, 2 reset, 4 send the ATR), any
// other an APDU, answered from the table (unknown APDUs with 6D00; an empty answer takes the card out instead).
// Connecting inserts the card, closing removes it. APDUs and answers are raw bytes.
class VirtualCard {
public:
    VirtualCard(int reader, std::string atr, std::map<std::string, std::string> answers = {});
    ~VirtualCard();
    VirtualCard(const VirtualCard&) = delete;
    VirtualCard& operator=(const VirtualCard&) = delete;

    // Takes the card out and waits until the reader shows it empty.
    void Remove();

private:
    void Serve();

    int reader_;
    std::string atr_;
    std::map<std::string, std::string> answers_;
    int socket_ = -1;
    std::thread server_;
};

// Waits, on the smart-card service's own status events, until the reader shows a card or none.
void WaitForReaderState(const std::string& reader, bool cardPresent);

// The base of every PC/SC test: skips with a reason when the test pcscd does not answer with its readers, and
// fails instead when QOCA_REQUIRE_PCSC=1 (set by test.sh once it started pcscd, and in CI).
class PcscTest : public testing::Test {
protected:
    void SetUp() override;
};

} // namespace qo::test
