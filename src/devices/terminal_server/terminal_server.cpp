/*
 * Carries method calls of a remote client component through an IBroker and waits for their
 * results. Call takes a program-wide guard, and CallOnce fills the broker through PrepareCall and
 * the arguments, then runs it through ExecuteCall. A non-void call whose first answer is no data
 * goes on to PollLastResult, which asks GetLastResult until real data comes, pausing through the
 * injected TBridgeWaiting. While polling, pending GUI messages are processed, and an interactive
 * wait hands client events to HandleClientEvent, which replays strokes or notifies the session.
 * The cached SDK version and the running-call flag are module-wide, shared by every bridge.
 */
#include "devices/terminal_server/terminal_server.h"

#include "common/base64_codec.h"
#include "common/outside_text.h"
#include "common/program_log.h"
#include "common/session_environment.h"
#include "common/text_utils.h"
#include "common/windows_version_name.h"
#include "core/messages/message_pump.h"
#include "core/messages/termination_request.h"
#include "core/session/session.h"
#include "core/session/signature_stroke.h"
#include "core/settings/setting_options.h"
#include "devices/terminal_server/client_event.h"

#include <cctype>
#include <thread>
#include <type_traits>

namespace qo {

namespace {

// A method name with this prefix goes to the client method "Echo" as one text argument, built from
// the name without the prefix.
constexpr char kEchoPrefix[] = "Echo_";
constexpr char kTimeoutDetail[] = "Connection timeout. The client doesn't respond.";
constexpr char kRefusedDetail[] = "Call refused: another call to the client is still waiting.";
// The reason the broker is set aside with when the constructor's SDK-version query times out.
constexpr char kCreationTimedOut[] = "The client did not answer the bridge's creation in time";
// The bridge's protocol version, told to the client with the program's description.
constexpr std::int32_t kBridgeProtocolVersion = 4;
// How much of a client's result the log keeps.
constexpr std::size_t kLoggedResultLimit = 4 * 1024;

// The client's SDK version, learnt once for the whole program.
int cachedClientSDKVersion = 0;
// Set while a call runs: its wait handles the GUI thread's messages, and a handler must not start a second
// call that would take the first one's result.
bool callRunning = false;

TabletSampleRateSource& SampleRateSource() {
    // Empty until SetTabletSampleRateSource fills it.
    static TabletSampleRateSource source;
    return source;
}

// Holds callRunning for the life of one call. A refused constructor throws before it sets the
// flag, and an object never built runs no destructor, so the running call's flag stays set.
class TOneCallAtATime {
public:
    explicit TOneCallAtATime(const std::string& methodName) {
        if (callRunning) {
            WriteLogLine("TQOTSServer.Call refused : AMethodName=" + methodName);
            throw EQOTSServerException(kTerminalServerBrokerCode, kRefusedDetail);
        }
        callRunning = true;
    }
    // Also clears the flag when the call leaves by an exception.
    ~TOneCallAtATime() { callRunning = false; }
    TOneCallAtATime(const TOneCallAtATime&) = delete;
    TOneCallAtATime& operator=(const TOneCallAtATime&) = delete;
};

bool IsNoData(const std::string& result) {
    // An exact comparison: "@nd" counts as real data, while an empty text counts as no data.
    return result.empty() || result == kNoDataMarker;
}

// A result is the client's text, cut to a bound; an event's data is pen data: the log shows the marker and the
// event's id only.
std::string LoggedResult(const std::string& result) {
    if (!IsClientEvent(result)) {
        return CutOutsideText(result, kLoggedResultLimit);
    }
    // Skips the marker, then keeps letters, digits, '_', '.' and '-' as the event's id, and the
    // first other character ends it. With "01|x" after the marker, the log shows the marker, "01"
    // and the note.
    std::size_t end = kClientEventMarker.size();
    while (end < result.size() && (std::isalnum(static_cast<unsigned char>(result[end])) || result[end] == '_' ||
                                   result[end] == '.' || result[end] == '-')) {
        ++end;
    }
    const std::string shown = CutOutsideText(std::string_view(result).substr(0, end), kLoggedResultLimit);
    // The note is added only when anything follows the id.
    return end == result.size() ? shown : shown + " (event data not logged)";
}

// An argument as the echo text carries it.
std::string EchoText(const TBrokerArgument& argument) {
    // A bool gives "1" or "0", a string passes as it is, and every other type goes through
    // std::to_string, so -5 gives "-5".
    return std::visit(
        [](const auto& value) -> std::string {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, bool>) {
                return value ? "1" : "0";
            } else if constexpr (std::is_same_v<T, std::string>) {
                return value;
            } else {
                return std::to_string(value);
            }
        },
        argument);
}

} // namespace

TBridgeWaiting TBridgeWaiting::Real() {
    // steady_clock is unaffected by changes to the wall clock; a pause blocks the calling thread.
    return {std::chrono::steady_clock::now, [](std::chrono::milliseconds pause) {
                std::this_thread::sleep_for(pause);
            }};
}

std::unique_ptr<TQOTSServer> TQOTSServer::Create(TQoMemorySession& session, const std::string& progId) {
    // Every bridge made here shares SharedBroker(), and with it the connection and any set-aside
    // record.
    return std::make_unique<TQOTSServer>(session, progId, SharedBroker(), TBridgeWaiting::Real());
}

TQOTSServer::TQOTSServer(TQoMemorySession& session, std::string progId, IBroker& broker, TBridgeWaiting waiting)
    : session_(session), broker_(broker), waiting_(std::move(waiting)), progId_(std::move(progId)) {
    WriteLogLine("TQOTSServer.Create");
    ReadSettings();
    try {
        // When the version is not cached yet, this can run a whole GetLastResult wait inside the
        // constructor.
        clientSDKVersion_ = GetClientSDKVersion();
    } catch (const EQOTSServerException& error) {
        // Every window that closes makes the bridge anew and would wait as long again. A broker that kept silent
        // itself has set itself aside already.
        if (error.Code() == kTerminalServerTimeoutCode) {
            // Code 29 comes only from PollLastResult's time-out; a broker's own time-out arrives
            // as code 30, after its DropSilent.
            broker_.SetAside(kCreationTimedOut);
        }
        // Rethrown, so Create fails and no bridge is made.
        throw;
    }
}

void TQOTSServer::ReadSettings() {
    const TSettingOptions& settings = session_.GetSettingOptions();
    // timeout_ is compared with whole seconds in PollLastResult; callSleep_ is a pause in
    // milliseconds.
    timeout_ = settings.GetADVANCED_SIGNATURE_TERMINAL_SERVER_TIMEOUT();
    callSleep_ = settings.GetADVANCED_SIGNATURE_TERMINAL_SERVER_CALL_SLEEP();
}

std::string TQOTSServer::Call(const std::string& methodName, const TBrokerArguments& arguments, bool isVoid, int sleep,
                              bool noTimeout, bool interactive) {
    // Lives until CallOnce returns or throws, so a handler run inside this call's wait is refused.
    const TOneCallAtATime only(methodName);
    return CallOnce(methodName, arguments, isVoid, sleep, noTimeout, interactive);
}

std::string TQOTSServer::CallOnce(const std::string& methodName, const TBrokerArguments& arguments, bool isVoid,
                                  int sleep, bool noTimeout, bool interactive) {
    WriteLogLine("TQOTSServer.Call - begin : AMethodName=" + methodName + " ; AVoid=" + BoolToText(isVoid) +
                 " ; ASleep=" + std::to_string(sleep) + " ; FCallSleep=" + std::to_string(callSleep_));
    if (methodName.starts_with(kEchoPrefix)) {
        WriteLogLine("TQOTSServer.Call Echo - AMethodName=" + methodName);
        // With method "Echo_ConstraintsCount" and no arguments the text is "ConstraintsCount=";
        // with arguments 4 and "abc" it is "ConstraintsCount=4|abc|", each argument followed by
        // '|'.
        std::string echo = methodName.substr(std::string_view(kEchoPrefix).size()) + "=";
        for (const TBrokerArgument& argument : arguments) {
            echo += EchoText(argument) + "|";
        }
        // PrepareCall clears the broker's arguments, so the echo text is its only one.
        PrepareCall("Echo");
        broker_.AddArgument(echo);
    } else {
        PrepareCall(methodName);
        for (const TBrokerArgument& argument : arguments) {
            broker_.AddArgument(argument);
        }
    }
    std::string result = ExecuteCall();
    // A void call returns the broker's first answer as it is, no data included.
    if (!isVoid) {
        if (IsNoData(result)) {
            // A positive sleep overrides the configured pause, and this wait sends an empty data
            // text.
            result = PollLastResult("", noTimeout, sleep > 0 ? sleep : callSleep_, interactive);
        }
        WriteLogLine("TQOTSServer.Call - GetLastResult , Result=" + LoggedResult(result));
    }
    WriteLogLine("TQOTSServer.Call - end : AMethodName=" + methodName + " , Result=" + LoggedResult(result));
    return result;
}

std::string TQOTSServer::CallEcho(const std::string& methodName, const TBrokerArguments& arguments, bool isVoid,
                                  const std::string& defaultResult, int sleep, bool noTimeout) {
    const std::string result = Call(kEchoPrefix + methodName, arguments, isVoid, sleep, noTimeout, false);
    // The not-supported marker becomes defaultResult, so a client without the method yields, say,
    // "0".
    return SameText(result, kNotSupportedMarker) ? defaultResult : result;
}

std::string TQOTSServer::WaitLastResult(const std::string& data, bool noTimeout, int sleep, bool interactive) {
    const TOneCallAtATime only("GetLastResult");
    // CallOnce reaches PollLastResult inside Call's guard already, so only this public entry takes
    // one.
    return PollLastResult(data, noTimeout, sleep, interactive);
}

std::string TQOTSServer::PollLastResult(const std::string& data, bool noTimeout, int sleep, bool interactive) {
    // Starting from no data makes the loop ask at least once.
    std::string result(kNoDataMarker);
    auto start = waiting_.Now();
    while (IsNoData(result) || IsClientEvent(result)) {
        // Once the program is asked to end no wait goes on, one without a time-out included.
        if (TerminationRequested()) {
            throw ETerminationRequested();
        }
        PrepareCall("GetLastResult");
        broker_.AddArgument(data);
        result = ExecuteCall();
        if (interactive && IsClientEvent(result)) {
            HandleClientEvent(result);
            // A handled event restarts the time-out, which then counts from the client's last
            // event.
            start = waiting_.Now();
        } else {
            // An event met in a wait that is not interactive is dropped.
            ProcessPendingMessages();
            if (IsNoData(result) || IsClientEvent(result)) {
                // No pause once data came, so it returns at once; a handled interactive event gets
                // no pause either.
                PauseFor(sleep);
            }
        }
        // A result that came is taken, however late; only a wait that goes on can time out.
        const bool waitGoesOn = IsNoData(result) || IsClientEvent(result);
        const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(waiting_.Now() - start).count();
        // Seconds are truncated and compared with >, so with timeout_ 20 the wait ends only once
        // at least 21 s have passed. noTimeout, or a timeout_ of 0 or less, waits until data comes
        // or termination is requested.
        if (waitGoesOn && !noTimeout && timeout_ > 0 && elapsed > timeout_) {
            throw EQOTSServerException(kTerminalServerTimeoutCode, kTimeoutDetail);
        }
    }
    return result;
}

void TQOTSServer::PrepareCall(const std::string& methodName) {
    broker_.Clear();
    broker_.SetProgID(progId_);
    // Every call sets the option to true; Clear drops the previous call's arguments.
    broker_.SetOption(true);
    broker_.SetMethodName(methodName);
}

std::string TQOTSServer::ExecuteCall() {
    try {
        return broker_.Execute();
    } catch (const EBrokerError& error) {
        // Every broker failure, whether refusal, silence or an error reply, becomes code 30 with
        // the broker's text.
        throw EQOTSServerException(kTerminalServerBrokerCode, error.what());
    }
}

int TQOTSServer::GetClientSDKVersion() {
    // Only a positive version is cached, so a client answering "0" or not supported is asked again
    // by the next bridge.
    if (cachedClientSDKVersion > 0) {
        return cachedClientSDKVersion;
    }
    // The description is "SI_SPT=" with the protocol's name, then "SI_OS=" with the version name,
    // each ended by ';', sent Base64-encoded after the protocol version.
    const std::string description = "SI_SPT=" + std::string(EnumToName(GetSessionProtocolType())) + ";" + "SI_OS" +
                                    "=" + GetWindowsVersionName() + ";";
    const std::string result =
        CallEcho("ClientSDKVersion", {kBridgeProtocolVersion, Base64EncodeText(description, false)}, false, "0");
    cachedClientSDKVersion = DecimalOrZero(result);
    return cachedClientSDKVersion;
}

void TQOTSServer::CloseSession() {
    Call("CloseSession", {}, true);
    // After the void call, the unload check can cost two more echo calls.
    UnloadCOMIfUnused(false);
}

void TQOTSServer::UnloadCOMIfUnused(bool force) {
    // Short-circuit evaluation: force asks the client nothing, and a nonzero constraint count
    // skips the previewer query.
    if (force || (GetConstraintsCount() == 0 && !IsScreenPreviewerVisible())) {
        broker_.UnloadAllCOM();
        WriteLogLine("UnloadAllCOM");
    }
}

int TQOTSServer::GetConstraintsCount() {
    return DecimalOrZero(CallEcho("ConstraintsCount", {}, false, "0"));
}

bool TQOTSServer::IsScreenPreviewerVisible() {
    // Only exactly "1" counts; the default "0" covers a client without the method.
    return CallEcho("ScreenPreviewerVisible", {}, false, "0") == "1";
}

void TQOTSServer::PrimaryMonitorConstraints(const std::string& contextId) {
    Call("PrimaryMonitorConstraints", {contextId}, true);
}

void TQOTSServer::RemoveConstraints(const std::string& contextId) {
    Call("RemoveConstraints", {contextId}, true);
}

void TQOTSServer::RestoreCursorPosition(const std::string& name) {
    CallEcho("RestoreCursorPosition", {name}, true, "");
}

void TQOTSServer::HandleClientEvent(const std::string& result) {
    const TClientEvent event = ParseClientEvent(result);
    // Ids go through SameText; an unknown id leads only to the message processing below.
    if (SameText(event.Id, "01")) {
        ReplayStrokes(event.Params);
    } else if (SameText(event.Id, "02")) {
        session_.NotifyBitmaps(bitmap_, &fittedBitmap_);
    } else if (SameText(event.Id, "03")) {
        session_.CancelCurrentForm();
    }
    // Runs after every event, unknown ids included.
    ProcessPendingMessages();
}

void TQOTSServer::ReplayStrokes(const std::string& params) {
    const auto& rateSource = SampleRateSource();
    // An empty source gives 0, so the strokes replay with no pause.
    const int sampleRate = rateSource ? rateSource(session_) : 0;
    TSignatureStroke stroke;
    for (const std::string& part : SplitText(params, '|', false)) {
        const std::string_view item = Trim(part);
        // Items are trimmed first, so blank pieces between separators produce no stroke.
        if (item.empty()) {
            continue;
        }
        stroke.LoadFromText(item);
        session_.NotifyStroke(stroke);
        ProcessPendingMessages();
        // The strokes replay at the pad's own pace; a model without a known rate replays them at once.
        if (sampleRate > 0) {
            // Integer division: a 200 Hz pad gives 5 ms per stroke, and any rate above 1000 gives
            // 0, which PauseFor skips.
            PauseFor(1000 / sampleRate);
        }
    }
}

void TQOTSServer::PauseFor(int milliseconds) {
    // Zero and negative pauses never reach the waiting's Pause.
    if (milliseconds > 0) {
        waiting_.Pause(std::chrono::milliseconds(milliseconds));
    }
}

bool IsCOMBrokerAvailable() {
    // The settings ask at every read of the terminal-server mode: a reason is logged when it is new.
    static std::string lastReason;
    try {
        // Connect keeps an open, quiet connection, so probing a live broker sends nothing.
        SharedBroker().Connect();
        // Cleared on success, so the same reason is logged again if the broker fails once more
        // after recovering.
        lastReason.clear();
        return true;
    } catch (const std::exception& error) {
        if (lastReason != error.what()) {
            lastReason = error.what();
            WriteLogLine("COM broker not available: " + lastReason);
        }
        return false;
    }
}

void SetTabletSampleRateSource(TabletSampleRateSource source) {
    SampleRateSource() = std::move(source);
}

void TerminalServerStartUp() {
    SetTerminalServerFactory([](TQoMemorySession& session, const std::string& progId) {
        // Each session's bridge comes from Create, on the shared broker.
        return std::unique_ptr<ITerminalServerBridge>(TQOTSServer::Create(session, progId));
    });
    SetComBrokerProbe(IsCOMBrokerAvailable);
}

void TerminalServerShutDown() {
    // Withdrawn in the reverse order of TerminalServerStartUp.
    SetComBrokerProbe(nullptr);
    SetTerminalServerFactory(nullptr);
}

void ForgetClientSDKVersionForTesting() {
    // Only the module-wide cache is reset; an existing bridge keeps its own clientSDKVersion_.
    cachedClientSDKVersion = 0;
}

} // namespace qo
