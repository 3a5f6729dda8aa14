/*
 * Checks TWacomSDKManager against a simulated pad served by the tablet SDK test plugin. The
 * plugin's test exports set the pad's connection, capabilities and failures, and fire pen events
 * on the calling thread or on another one. The manager reads the pad's capabilities once and keeps
 * them. It filters plain and time-count samples by pressure and switch state, and passes on option
 * samples with their option value as the time. A sample is dropped and logged when the callback
 * throws, when the capability read fails, or when the event arrives on a thread that is not the
 * tablet's. Further tests cover the encryption handler, a plugin that refuses the tablet class,
 * and a TSTUTablet for a newer pad that owns such a manager.
 */
#include "devices/tablets/tablet_sdk_manager.h"

#include "common/qo_exception.h"
#include "devices/tablets/tablet.h"
#include "support/plugin/tablet_sdk_plugin.h"
#include "support/settings_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace qo {
namespace {

using testing::HasSubstr;

// x, y, pressure, switch, time
using TSampleTuple = std::tuple<int, int, int, int, int>;

// The simulated pad's test exports.
struct SimulatedPad {
    // Looks up one export by name and throws, naming it, if the plugin lacks it. A missing export
    // then fails while the pad is being built instead of at a call through a null pointer.
    template <typename Function> Function Export(const char* name) const {
        const auto function = reinterpret_cast<Function>(library->Symbol(name));
        if (!function) {
            throw std::runtime_error(std::string("the test plugin has no ") + name);
        }
        return function;
    }

    // Declared before the exports so that it is loaded first, since members are initialised in
    // declaration order and each Export below reads it.
    std::shared_ptr<TPluginLibrary> library = TPluginLibrary::Load(QO_TABLET_SDK_LIBRARY);
    TestPadReset Reset = Export<TestPadReset>("QoTestPadReset");
    TestPadSetConnected SetConnected = Export<TestPadSetConnected>("QoTestPadSetConnected");
    TestPadSetCapabilities SetCapabilities = Export<TestPadSetCapabilities>("QoTestPadSetCapabilities");
    TestPadSetFailure SetFailure = Export<TestPadSetFailure>("QoTestPadSetFailure");
    TestPadCapabilityReads CapabilityReads = Export<TestPadCapabilityReads>("QoTestPadCapabilityReads");
    TestPadRefuseTablets RefuseTablets = Export<TestPadRefuseTablets>("QoTestPadRefuseTablets");
    TestPadFire Fire = Export<TestPadFire>("QoTestPadFire");
    TestPadFireOnOtherThread FireOnOtherThread = Export<TestPadFireOnOtherThread>("QoTestPadFireOnOtherThread");
    TestPadFireEncrypted FireEncrypted = Export<TestPadFireEncrypted>("QoTestPadFireEncrypted");
};

class TabletSdkManagerTest : public testing::Test {
protected:
    // The simulated pad lives as long as the process: each test starts from the pad as it starts.
    void SetUp() override { pad_.Reset(); }
    // Shuts down the tablet core that the last test starts up.
    void TearDown() override { TabletCoreShutDown(); }

    // Records what reaches the callback.
    void Record(TWacomSDKManager& manager) {
        // Stores the five fields as one tuple in the order x, y, pressure, switch, time.
        manager.SetPenSampleCallback([this](const TPenSample& sample) {
            received_.emplace_back(sample.X, sample.Y, sample.Pressure, sample.Switch, sample.Time);
        });
    }
    // Hands back the collected samples and empties the store, so each check sees only what arrived
    // since the previous one.
    std::vector<TSampleTuple> Received() { return std::exchange(received_, {}); }

    test::SettingsEnvironment environment_;
    SimulatedPad pad_;
    std::vector<TSampleTuple> received_;
};

TEST_F(TabletSdkManagerTest, EventsReachTheCallbackWithTheirTimesThroughTheFilter) {
    struct Case {
        const char* name;
        TestPadEvent event;
        std::array<QoPenData, 2> samples;
        std::array<std::uint16_t, 2> values;
        std::vector<TSampleTuple> received;
    };
    // The pad's largest pressure is 1023.
    const Case cases[] = {
        {"pen data", kPadPenData, {{{10, 20, 500, 1}}}, {}, {{10, 20, 500, 1, 0}}},
        {"pen data at the largest pressure", kPadPenData, {{{65535, 1, 1023, 0}}}, {}, {{65535, 1, 1023, 0, 0}}},
        {"pen data above the largest pressure", kPadPenData, {{{10, 20, 1024, 0}}}, {}, {}},
        {"pen data with switch state 2", kPadPenData, {{{10, 20, 5, 2}}}, {}, {}},
        {"pen data with switch state 255", kPadPenData, {{{10, 20, 5, 255}}}, {}, {}},
        {"option, unfiltered", kPadPenDataOption, {{{1, 2, 4000, 3}}}, {77, 0}, {{1, 2, 4000, 3, 77}}},
        {"encrypted, both in order",
         kPadPenDataEncrypted,
         {{{1, 2, 3, 0}, {4, 5, 6, 1}}},
         {},
         {{1, 2, 3, 0, 0}, {4, 5, 6, 1, 0}}},
        {"encrypted, the first filtered", kPadPenDataEncrypted, {{{1, 2, 3, 2}, {4, 5, 6, 0}}}, {}, {{4, 5, 6, 0, 0}}},
        {"encrypted with options, unfiltered",
         kPadPenDataEncryptedOption,
         {{{1, 2, 2000, 0}, {4, 5, 6, 9}}},
         {11, 65535},
         {{1, 2, 2000, 0, 11}, {4, 5, 6, 9, 65535}}},
        {"time count", kPadPenDataTimeCountSequence, {{{7, 8, 9, 0}}}, {1234, 0}, {{7, 8, 9, 0, 1234}}},
        {"time count above the largest pressure", kPadPenDataTimeCountSequence, {{{7, 8, 2000, 0}}}, {1234, 0}, {}},
        {"encrypted time count",
         kPadPenDataTimeCountSequenceEncrypted,
         {{{7, 8, 9, 1}}},
         {65535, 0},
         {{7, 8, 9, 1, 65535}}},
        {"encrypted time count, switch state 3", kPadPenDataTimeCountSequenceEncrypted, {{{7, 8, 9, 3}}}, {5, 0}, {}},
    };
    // Samples carry the option or time-count value as their time, and 0 when the event has none.
    TWacomSDKManager manager;
    // Without a callback nothing happens, not even a capability read.
    for (const Case& c : cases) {
        // A row with empty values passes two zeros.
        EXPECT_EQ(pad_.Fire(c.event, c.samples.data(), c.values.data()), QO_TABLET_OK);
    }
    // No callback is set, so the manager never reads the pad's capabilities.
    EXPECT_EQ(pad_.CapabilityReads(), 0);

    Record(manager);
    for (const Case& c : cases) {
        EXPECT_EQ(pad_.Fire(c.event, c.samples.data(), c.values.data()), QO_TABLET_OK);
        EXPECT_EQ(Received(), c.received) << c.name;
    }
    // One read serves every row, because the capabilities are kept after the first successful
    // read.
    EXPECT_EQ(pad_.CapabilityReads(), 1);
}

TEST_F(TabletSdkManagerTest, AsksThePadAndKeepsItsCapabilities) {
    TWacomSDKManager manager;
    EXPECT_TRUE(manager.IsConnected());
    pad_.SetConnected(0);
    EXPECT_FALSE(manager.IsConnected());

    // Only the first five of the seven values end up in the kept capabilities.
    const std::int32_t values[] = {2540, 1700, 511, 100, 3, 99, 98};
    pad_.SetCapabilities(values, 7);
    pad_.SetFailure("the pad went away");
    // A pad failure surfaces as a QOException that carries the pad's message.
    EXPECT_THAT([&] { manager.IsConnected(); }, testing::ThrowsMessage<QOException>("the pad went away"));
    TWacomSDKManager::TCapabilities capabilities{};
    EXPECT_THAT([&] { manager.GetCapabilities(capabilities); },
                testing::ThrowsMessage<QOException>("the pad went away"));
    pad_.SetFailure("");
    manager.GetCapabilities(capabilities); // the failed read was not kept
    EXPECT_EQ(capabilities, (TWacomSDKManager::TCapabilities{2540, 1700, 511, 100, 3}));
    const std::int32_t changed[] = {1, 1, 1, 1, 1};
    pad_.SetCapabilities(changed, 5);
    manager.GetCapabilities(capabilities);
    EXPECT_EQ(capabilities, (TWacomSDKManager::TCapabilities{2540, 1700, 511, 100, 3}));
    // The two reads are the failed one and the successful one; the read after the pad changed was
    // served from the kept copy.
    EXPECT_EQ(pad_.CapabilityReads(), 2);
}

TEST_F(TabletSdkManagerTest, AFailureInsideAnEventDropsOnlyItsSample) {
    TWacomSDKManager manager;
    int calls = 0;
    manager.SetPenSampleCallback([&](const TPenSample& sample) {
        ++calls;
        if (sample.X == 666) {
            throw std::runtime_error("the host refused the sample");
        }
        received_.emplace_back(sample.X, sample.Y, sample.Pressure, sample.Switch, sample.Time);
    });
    // The first sample makes the callback throw, and the second still arrives with its option
    // value 2 as its time.
    const std::array<QoPenData, 2> samples = {{{666, 1, 2, 0}, {4, 5, 6, 0}}};
    const std::array<std::uint16_t, 2> options = {1, 2};
    EXPECT_EQ(pad_.Fire(kPadPenDataEncryptedOption, samples.data(), options.data()), QO_TABLET_OK);
    EXPECT_EQ(Received(), (std::vector<TSampleTuple>{{4, 5, 6, 0, 2}}));
    EXPECT_THAT(environment_.LogText(),
                HasSubstr("Tablet SDK OnonPenDataEncryptedOption: the host refused the sample; the sample is dropped"));

    // A capability read that fails drops the sample, and is tried again for the next one.
    pad_.SetFailure("no capabilities");
    // A plain event delivers one sample, so only the first entry is used.
    const std::array<QoPenData, 2> plain = {{{7, 8, 9, 0}, {}}};
    EXPECT_EQ(pad_.Fire(kPadPenData, plain.data(), options.data()), QO_TABLET_OK);
    EXPECT_TRUE(Received().empty());
    EXPECT_THAT(environment_.LogText(), HasSubstr("Tablet SDK OnonPenData: no capabilities; the sample is dropped"));
    pad_.SetFailure("");
    EXPECT_EQ(pad_.Fire(kPadPenData, plain.data(), options.data()), QO_TABLET_OK);
    EXPECT_EQ(Received(), (std::vector<TSampleTuple>{{7, 8, 9, 0, 0}}));

    // An event from another thread would race the tablet's own.
    calls = 0;
    EXPECT_EQ(pad_.FireOnOtherThread(kPadPenDataOption, plain.data(), options.data()), QO_TABLET_OK);
    EXPECT_EQ(calls, 0);
    EXPECT_THAT(environment_.LogText(),
                HasSubstr("Tablet SDK OnonPenDataOption: arrived on another thread than the tablet's, dropped"));
}

TEST_F(TabletSdkManagerTest, AnEncryptingPadHasItsReportsDecryptedByTheHandler) {
    TWacomSDKManager manager;
    Record(manager);
    const std::array<QoPenData, 2> samples = {{{1000, 2000, 300, 0}, {1001, 2002, 1023, 1}}};
    const std::array<std::uint16_t, 2> values = {40, 41};
    // Until the handler is attached the pad has no one to agree a key with.
    EXPECT_EQ(pad_.FireEncrypted(kPadPenDataEncrypted, samples.data(), values.data()), QO_TABLET_FAILED);
    manager.AttachEncryptionHandler();

    EXPECT_EQ(pad_.FireEncrypted(kPadPenDataEncrypted, samples.data(), values.data()), QO_TABLET_OK);
    EXPECT_EQ(Received(), (std::vector<TSampleTuple>{{1000, 2000, 300, 0, 0}, {1001, 2002, 1023, 1, 0}}));
    // Each report under a fresh session key.
    EXPECT_EQ(pad_.FireEncrypted(kPadPenDataEncryptedOption, samples.data(), values.data()), QO_TABLET_OK);
    EXPECT_EQ(Received(), (std::vector<TSampleTuple>{{1000, 2000, 300, 0, 40}, {1001, 2002, 1023, 1, 41}}));
    EXPECT_EQ(pad_.FireEncrypted(kPadPenDataTimeCountSequenceEncrypted, samples.data(), values.data()), QO_TABLET_OK);
    // The encrypted time-count event delivers only the first sample, which takes the first value,
    // 40, as its time.
    EXPECT_EQ(Received(), (std::vector<TSampleTuple>{{1000, 2000, 300, 0, 40}}));
}

TEST_F(TabletSdkManagerTest, APluginWithoutTheTabletClassIsAClearError) {
    // Makes the plugin refuse the tablet class, so building a manager fails with the library name
    // and class id in the message.
    pad_.RefuseTablets(1);
    EXPECT_THAT([] { TWacomSDKManager manager; },
                testing::ThrowsMessage<QOException>(
                    testing::AllOf(HasSubstr("libqotabletsdk.so"), HasSubstr(QO_TABLET_SDK_CLASS_ID))));
}

// Unlike the STU-500, which goes through the core library, an STU-430 gets its SDK manager from
// Prepare, and the tablet's connection answers come from that manager.
TEST_F(TabletSdkManagerTest, NewerPadsAreReachedThroughTheSdkManagerTheTabletOwns) {
    TabletCoreStartUp();
    TSTUTablet tablet;
    tablet.SetModel(tmWACOM_STU430);
    EXPECT_FALSE(tablet.IsConnected()); // no manager before Prepare
    tablet.Prepare();
    ASSERT_NE(dynamic_cast<TWacomSDKManager*>(tablet.SdkManager()), nullptr);
    EXPECT_TRUE(tablet.IsConnected());
    pad_.SetConnected(0);
    EXPECT_FALSE(tablet.IsAvailable());
}

} // namespace
} // namespace qo
