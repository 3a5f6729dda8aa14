#pragma once

// The terminal-server bridge: in a remote-desktop session the mouse, the monitors and any signature pad
// belong to the user's client machine, so the program calls methods of a component there ("qots.qotcore")
// through the session's broker. A result that is not there yet is polled for; while it waits, the GUI thread
// handles its pending messages.

#include "common/qo_exception.h"
#include "core/session/session_bitmap.h"
#include "core/session/session_companions.h"
#include "devices/terminal_server/broker.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qo {

class TQoMemorySession;

// The bridge's failures: code 29, the client does not answer in time; code 30, the broker failed (its
// message is the detail). The message is the detail.
class EQOTSServerException : public QOException {
public:
    EQOTSServerException(int code, const std::string& detail) : QOException(code, detail) {}
};

inline constexpr int kTerminalServerTimeoutCode = 29;
inline constexpr int kTerminalServerBrokerCode = 30;

// Result markers of the client component.
inline constexpr std::string_view kNoDataMarker = "@ND";       // exact case; an empty result means the same
inline constexpr std::string_view kNotSupportedMarker = "@NS"; // any case

// How a bridge waits: the clock that times the client out, and the pause between two polls.
struct TBridgeWaiting {
    std::function<std::chrono::steady_clock::time_point()> Now;
    std::function<void(std::chrono::milliseconds)> Pause;

    static TBridgeWaiting Real();
};

class TQOTSServer : public ITerminalServerBridge {
public:
    // The session's bridge on the program's shared broker: logs its creation, reads its settings and asks the
    // client its SDK version (unless a bridge already learnt it).
    static std::unique_ptr<TQOTSServer> Create(TQoMemorySession& session, const std::string& progId);
    TQOTSServer(TQoMemorySession& session, std::string progId, IBroker& broker, TBridgeWaiting waiting);

    // One remote call. A call that is not void and whose first answer is "no data" polls "GetLastResult"
    // with the given pause (0: the configured one). One call at a time, program-wide: a call made while
    // another waits (from a handler that its wait runs) is refused with code 30.
    std::string Call(const std::string& methodName, const TBrokerArguments& arguments, bool isVoid, int sleep = 0,
                     bool noTimeout = false, bool interactive = false);
    // A call carried by the client's method "Echo"; the client's "not supported" gives the default result.
    std::string CallEcho(const std::string& methodName, const TBrokerArguments& arguments, bool isVoid,
                         const std::string& defaultResult, int sleep = 0, bool noTimeout = false);
    // Polls "GetLastResult" with the data text until a result comes; an interactive wait handles the client's
    // events, any other drops them.
    std::string WaitLastResult(const std::string& data, bool noTimeout, int sleep, bool interactive);

    // The client's SDK version, learnt once for the whole program when it is positive.
    int GetClientSDKVersion();
    void CloseSession();
    // Has the broker release the client's objects when forced, or when the client keeps no constraints and
    // shows no screen previewer.
    void UnloadCOMIfUnused(bool force);
    int GetConstraintsCount();
    bool IsScreenPreviewerVisible();

    void PrimaryMonitorConstraints(const std::string& contextId) override;
    void RemoveConstraints(const std::string& contextId) override;
    void RestoreCursorPosition(const std::string& name) override;

    // Handles one client event: "01" pen strokes, "02" bitmaps, "03" cancel; any other id is ignored.
    void HandleClientEvent(const std::string& result);

    int Timeout() const { return timeout_; }
    int CallSleep() const { return callSleep_; }
    int ClientSDKVersion() const { return clientSDKVersion_; }

private:
    void ReadSettings();
    std::string CallOnce(const std::string& methodName, const TBrokerArguments& arguments, bool isVoid, int sleep,
                         bool noTimeout, bool interactive);
    std::string PollLastResult(const std::string& data, bool noTimeout, int sleep, bool interactive);
    void PrepareCall(const std::string& methodName);
    std::string ExecuteCall();
    void ReplayStrokes(const std::string& params);
    void PauseFor(int milliseconds);

    TQoMemorySession& session_;
    IBroker& broker_;
    TBridgeWaiting waiting_;
    std::string progId_;
    int timeout_ = 20;
    int callSleep_ = 100;
    TSessionBitmap bitmap_;
    TSessionBitmap fittedBitmap_;
    int clientSDKVersion_ = 0;
};

// Creates the shared broker when none exists and connects it; false when it cannot be reached. The settings
// ask it (through the helper unit's probe) before they read the terminal-server mode.
bool IsCOMBrokerAvailable();

// The sample rate (samples per second) of the session's tablet model, which paces the strokes that the client
// hands back; the tablet models' module fills it. Empty: 0, and strokes replay without a pause.
using TabletSampleRateSource = std::function<int(TQoMemorySession& session)>;
void SetTabletSampleRateSource(TabletSampleRateSource source);

// The module's steps: every session makes its bridge, and the helper unit asks this module whether the broker
// answers. Shut-down withdraws both; the shared broker lives on until the program ends.
void TerminalServerStartUp();
void TerminalServerShutDown();

// Tests run many cases in one process, each with a client of its own: each starts with the client's version not
// yet learnt. The program never calls it.
void ForgetClientSDKVersionForTesting();

} // namespace qo
