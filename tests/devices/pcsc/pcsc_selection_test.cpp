/*
 * Drives card selection, device-code reading and the PC/SC connector against virtual cards placed
 * in numbered virtual readers. Each VirtualCard takes a reader number, an ATR and optionally a map
 * from command bytes to the reply bytes the card gives. SelectSmartCard is checked on its
 * single-card, dialog and filtered paths through the recorded UI requests and the program log.
 * GetDeviceCode is checked against whole, long, short, failed and empty replies, and
 * TPCSCConnector is driven directly through init, connect, transmit and disconnect.
 */
#include "devices/cards/device_selection.h"

#include "core/session/readers.h"
#include "core/settings/setting_options.h"
#include "devices/cards/pcsc_connector.h"
#include "support/session_environment.h"
#include "support/virtual_card.h"

#include <gtest/gtest.h>

#include <map>

namespace qo {
namespace {

using test::VirtualCard;
using test::VirtualReaderName;

// Each value is cast to char, so values above 127 are kept by their low eight bits, giving one
// byte per value in order.
std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int value : values) {
        bytes += static_cast<char>(value);
    }
    return bytes;
}

// The virtual cards' answer maps are keyed by these exact byte strings, and kOk is appended to
// replies as their closing two bytes.
const std::string kSelectMaster = Bytes({0x00, 0xA4, 0x01, 0x0C, 0x02, 0x3F, 0x00});
const std::string kSelectFile = Bytes({0x00, 0xA4, 0x01, 0x0C, 0x02, 0xD0, 0x03});
const std::string kReadBinary = Bytes({0x00, 0xB0, 0x00, 0x00});
const std::string kOk = Bytes({0x90, 0x00});

class PcscSelectionTest : public test::PcscTest {
protected:
    // Builds the reader filter with only its first flag set; the tests use it as the card filter
    // and compare it with the all-false filter.
    TCardReaderFilter CardsOnly() const { return MakeCardReaderFilter({}, true, false, false, false); }

    test::SessionEnvironment environment_;
    // Declared after environment_ because members initialize in declaration order, so the
    // reference is bound from an already constructed environment.
    TQoMemorySession& session_ = environment_.Session();
};

TEST_F(PcscSelectionTest, TheOneCardComesBackNamedAfterItsReaderAndTheEmptyReaderIsLogged) {
    const std::string atr = GetSmartCardTypeAtr(scOberthur);
    VirtualCard card(1, atr);
    // Starts true so that the check below shows the call itself clears it.
    bool cancelled = true;
    const std::optional<TSmartCard> chosen = SelectSmartCard(session_, CardsOnly(), cancelled);
    ASSERT_TRUE(chosen);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(chosen->Name, VirtualReaderName(1));
    EXPECT_EQ(chosen->ATR, atr);
    EXPECT_EQ(chosen->GetSmartCardType(), scOberthur);
    // With a single card the selection returns it directly and records no reader dialog request.
    EXPECT_TRUE(environment_.Ui().CardReaderRequests.empty()) << "one card: no dialog";
    const std::string log = environment_.ProgramLog();
    // Reader 0 holds no card, so its failed connect is logged with exactly this text.
    EXPECT_NE(log.find("Errore PCSC : esConnect n. 2148532236"), std::string::npos) << log;
    EXPECT_LT(log.find("TformCardReader.CreatePCSC - begin"), log.find("TformCardReader.CreatePCSC - end"));
}

TEST_F(PcscSelectionTest, TwoCardsGoToTheDialogAndNothingIsOfferedWhenNotWanted) {
    VirtualCard first(0, GetSmartCardTypeAtr(scIncard));
    VirtualCard second(1, Bytes({0x3B, 0x01, 0x02}));
    // Queues the dialog's answer, the OK result with reader index 1, so the card in the second
    // reader is the one returned.
    environment_.Ui().AnswerSelectCardReader(SelectCardReaderAnswer{mrOk, 1, false});
    bool cancelled = false;
    const std::optional<TSmartCard> chosen = SelectSmartCard(session_, CardsOnly(), cancelled);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Name, VirtualReaderName(1));
    // An ATR that the type lookup does not list maps to scBit4Id.
    EXPECT_EQ(chosen->GetSmartCardType(), scBit4Id) << "an unlisted ATR";
    ASSERT_EQ(environment_.Ui().CardReaderRequests.size(), 1u);
    EXPECT_EQ(environment_.Ui().CardReaderRequests[0].Items.size(), 2u);

    // Passing a TReaders list lets the test see which readers the call collects; with every filter
    // flag false none is collected.
    TReaders readers(&session_);
    SelectSmartCard(session_, MakeCardReaderFilter({}, false, false, false, false), cancelled, &readers);
    EXPECT_EQ(readers.Count(), 0);

    // With this expert setting on, even the card filter collects no reader, and the setting's
    // value is logged.
    session_.GetSettingOptions().WriteBool("Expert", "SkipPKCS11CardReader", true);
    SelectSmartCard(session_, CardsOnly(), cancelled, &readers);
    EXPECT_EQ(readers.Count(), 0);
    EXPECT_NE(environment_.ProgramLog().find("EXPERT_SKIP_PKCS11_CARD_READER=true"), std::string::npos);
}

TEST_F(PcscSelectionTest, TheDeviceCodeOfAnOberthurCard) {
    TSmartCard oberthur = TSmartCard::CreateFromType(scOberthur);
    oberthur.Name = VirtualReaderName(0);
    const std::string code = Bytes({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99});
    // Worked example: the ten-byte code 00 11 22 ... 99 yields "2233445566778899", the hex of its
    // last eight bytes with the first two dropped. Bytes after the tenth are ignored, while a
    // nine-byte reply gives no code and the whole reply is logged as spaced hex.
    struct Case {
        const char* what;
        std::map<std::string, std::string> answers;
        const char* expected;
        const char* logged;
    } cases[] = {
        {"the whole answer",
         {{kSelectMaster, kOk}, {kSelectFile, kOk}, {kReadBinary, code + kOk}},
         "2233445566778899",
         nullptr},
        {"a longer answer",
         {{kSelectMaster, kOk}, {kSelectFile, kOk}, {kReadBinary, code + "\x12\x34" + kOk}},
         "2233445566778899",
         nullptr},
        {"a short answer",
         {{kSelectMaster, kOk}, {kSelectFile, kOk}, {kReadBinary, code.substr(0, 9) + kOk}},
         "",
         "GetDeviceCode: read binary answered 00 11 22 33 44 55 66 77 88 90 00"},
        {"no such file",
         {{kSelectMaster, kOk}, {kSelectFile, Bytes({0x6A, 0x82})}},
         "",
         "GetDeviceCode: select D003 answered 6A 82"},
        {"a read error",
         {{kSelectMaster, kOk}, {kSelectFile, kOk}, {kReadBinary, Bytes({0x69, 0x82})}},
         "",
         "GetDeviceCode: read binary answered 69 82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case builds a fresh card in reader 0 with the Oberthur ATR and that case's replies.
        VirtualCard card(0, oberthur.ATR, c.answers);
        // The card is found through its Name, so the reader name must match VirtualReaderName(0).
        EXPECT_EQ(GetDeviceCode(nullptr, oberthur), c.expected);
        if (c.logged) {
            EXPECT_NE(environment_.ProgramLog().find(c.logged), std::string::npos) << environment_.ProgramLog();
        }
    }
    // A name that no virtual reader carries gives no code and a "no reader" log line.
    oberthur.Name = "qoca Virtual Reader 00 07";
    EXPECT_EQ(GetDeviceCode(nullptr, oberthur), "");
    EXPECT_NE(environment_.ProgramLog().find("GetDeviceCode: no reader qoca Virtual Reader 00 07"), std::string::npos);
}

TEST_F(PcscSelectionTest, ACardRemovedBeforeTheReadGivesNoCode) {
    TSmartCard oberthur = TSmartCard::CreateFromType(scOberthur);
    oberthur.Name = VirtualReaderName(0);
    // An empty answer: the card leaves the reader when the read arrives.
    VirtualCard card(0, oberthur.ATR, {{kSelectMaster, kOk}, {kSelectFile, kOk}, {kReadBinary, ""}});
    // An empty reply after two answered selects gives an empty code rather than a partial one.
    EXPECT_EQ(GetDeviceCode(nullptr, oberthur), "");
    const std::string log = environment_.ProgramLog();
    EXPECT_NE(log.find("GetDeviceCode: read binary answered nothing"), std::string::npos) << log;
}

TEST_F(PcscSelectionTest, TheConnectorListsEveryReaderAndExchangesApdus) {
    // Only the select-master command has a reply in this card's map.
    VirtualCard card(0, GetSmartCardTypeAtr(scIncard), {{kSelectMaster, kOk}});
    TPCSCConnector connector;
    int active = 0;
    // Counts how often the connector reports the card as active; Connect must fire it exactly
    // once.
    connector.OnCardActive = [&](TPCSCConnector&) {
        ++active;
    };
    ASSERT_TRUE(connector.Init());
    // Reader 0 is listed first, and at least one more reader follows it.
    ASSERT_GE(connector.ReaderList().size(), 2u);
    EXPECT_EQ(connector.ReaderList()[0], VirtualReaderName(0));
    // Selects reader 0, where the card sits, for the following Connect.
    connector.SetUseReaderNum(0);
    ASSERT_TRUE(connector.Connect());
    EXPECT_EQ(active, 1);
    EXPECT_EQ(connector.AttrCardATR(), GetSmartCardTypeAtr(scIncard));
    std::string response;
    ASSERT_TRUE(connector.Transmit(kSelectMaster, response));
    EXPECT_EQ(response, kOk);
    // A command missing from the map still gets the reply 6D 00, and Transmit still returns true,
    // so success here means a reply came back, not that the command was accepted.
    ASSERT_TRUE(connector.Transmit(Bytes({0x00, 0xCA, 0x01, 0x02}), response));
    EXPECT_EQ(response, Bytes({0x6D, 0x00})) << "unknown to the card";
    connector.Disconnect();
    // After Disconnect the connector reports itself as not connected.
    EXPECT_FALSE(connector.Connected());
}

} // namespace
} // namespace qo
