// A test-only PKCS#11 module that forwards to another module and adds what a software token lacks: PIN locking
// after a number of wrong tries (kept in a state file, so it survives unloading), chosen slot descriptions and
// serial numbers, a count of logins and injected failures. Its configuration is the file named by
// QOCA_P11SHIM_CONF, lines "key=value":
//   module=<file>                     the module forwarded to
//   state=<file>                      the failure counters and the login count
//   user_pin_tries=<n>, so_pin_tries=<n>   wrong PINs before the PIN locks; 0 never locks
//   slot_description.<token label>=<text>, serial.<token label>=<text>
//   fault.<C function>=<CKR hex>      the function answers that value without forwarding. Special forms:
//       fault.C_GetSlotList=0         no slots at all
//       fault.C_GetTokenInfo=E0       every slot empty (no token present)
//       fault.C_OpenSession=<v>       only read-write opens fail, and tokens show CKF_WRITE_PROTECTED
//   read_write_refusal=<CKR hex>      read-write opens answer that value, and tokens do not show
//                                     CKF_WRITE_PROTECTED: a token that refuses without saying so first
//   hide_mechanism=<hex>              the tokens do not offer that mechanism: C_GetMechanismList leaves it out and
//                                     C_SignInit answers CKR_MECHANISM_INVALID for it
//   record_templates=<file>           every C_CreateObject appends one line: its attributes as "<type hex>:<length>",
//                                     CKA_PRIVATE as "private=<0|1>", separated by blanks
//   always_authenticate=<PIN>         private keys read CKA_ALWAYS_AUTHENTICATE true: each C_Sign and C_Decrypt needs a
//                                     context-specific login with that PIN after its Init (else
//                                     CKR_USER_NOT_LOGGED_IN); such logins are counted as "context_logins"
//   fault_at.<C function>=<n>:<CKR hex>   the n-th call of the function (C_CreateObject, C_GenerateKeyPair and
//                                     the plain forwarders), counted in the state file while this key or the
//                                     next is set, answers that value without forwarding
//   block_after.<C function>=<n>      after the n-th counted call the shim writes "blocked <function> <n>" into
//                                     the FIFO block_fifo=<file> and never returns: the test kills the process
// And, read once from the environment: QOCA_P11SHIM_TIMES=<file>: every call appends one line "<C function>
// <nanoseconds>", the time the call took in the shim and the module (for benchmarks).
#include <p11-kit/pkcs11.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Config = std::map<std::string, std::string>;

// Splits each line at its first '=', so values may contain '='. Lines without '=' are skipped, and
// a later duplicate key overwrites an earlier one. A missing file yields an empty map.
std::map<std::string, std::string> ReadKeyValues(const std::string& file) {
    std::map<std::string, std::string> values;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return values;
}

// Rewrites the whole file, one line per key in the map's sorted order; ReadKeyValues reads it back
// unchanged as long as no value contains a newline.
void WriteKeyValues(const std::string& file, const std::map<std::string, std::string>& values) {
    std::ofstream out(file, std::ios::trunc);
    for (const auto& [key, value] : values) {
        out << key << '=' << value << '\n';
    }
}

// gMutex serialises initialisation, finalisation, logins, PIN initialisation, call counting and
// the key-use map. gTarget is the dlopen handle of the forwarded module and gNext is that module's
// function list.
std::mutex gMutex;
void* gTarget = nullptr;
CK_FUNCTION_LIST* gNext = nullptr;
// The table handed out by C_GetFunctionList, which fills its entries again on each call.
CK_FUNCTION_LIST gShimList{};

// The configuration is read again on every call, so a test can change the file between calls
// without reloading the module; without QOCA_P11SHIM_CONF every key reads as empty.
Config ReadConfig() {
    const char* file = std::getenv("QOCA_P11SHIM_CONF");
    return file ? ReadKeyValues(file) : Config{};
}

std::string Value(const Config& config, const std::string& key) {
    const auto found = config.find(key);
    return found == config.end() ? std::string() : found->second;
}

// The value is parsed as hexadecimal, so "E0" gives 0xE0, and an empty or missing value means no
// fault. A value of "0" is a fault that answers CKR_OK, which the special forms check for.
bool Fault(const Config& config, const char* function, CK_RV& rv) {
    const std::string value = Value(config, std::string("fault.") + function);
    if (value.empty()) {
        return false;
    }
    rv = std::strtoul(value.c_str(), nullptr, 16);
    return true;
}

// A missing or empty key counts as 0, and atoi also gives 0 for text that is not a number.
int Number(const std::map<std::string, std::string>& values, const std::string& key) {
    const std::string value = Value(values, key);
    return value.empty() ? 0 : std::atoi(value.c_str());
}

// PKCS#11 text fields have a fixed size and are padded with blanks; only trailing blanks are
// dropped. For an all-blank field, find_last_not_of gives npos, npos + 1 wraps to 0, and the whole
// text is erased.
std::string Trimmed(const unsigned char* text, std::size_t size) {
    std::string value(reinterpret_cast<const char*>(text), size);
    value.erase(value.find_last_not_of(' ') + 1);
    return value;
}

// Blanks the whole field, then copies the text over its start, cut to the field's size; no
// terminating zero is written.
void SetPadded(unsigned char* field, std::size_t size, const std::string& text) {
    std::memset(field, ' ', size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

// The counters of the state file, keyed "user.<label>", "so.<label>" and "logins".
struct State {
    // With no "state" key the file name is empty, so nothing is read and Save writes nothing:
    // counts then last only as long as this object.
    explicit State(const Config& config) : file(Value(config, "state")), values(ReadKeyValues(file)) {}
    void Save() const {
        if (!file.empty()) {
            WriteKeyValues(file, values);
        }
    }
    int Get(const std::string& key) const { return Number(values, key); }
    void Set(const std::string& key, int value) { values[key] = std::to_string(value); }

    std::string file;
    std::map<std::string, std::string> values;
};

// Asks the forwarded module directly rather than the shim, so faults and serial overrides do not
// affect the label; it fails when the module gives no token info for the slot.
bool LabelOfSlot(CK_SLOT_ID slot, std::string& label) {
    CK_TOKEN_INFO info{};
    if (gNext->C_GetTokenInfo(slot, &info) != CKR_OK) {
        return false;
    }
    label = Trimmed(info.label, sizeof info.label);
    return true;
}

// Counters and descriptions are keyed by token label, so a session is first mapped to its slot and
// then to that slot's token.
bool LabelOfSession(CK_SESSION_HANDLE session, std::string& label) {
    CK_SESSION_INFO info{};
    return gNext->C_GetSessionInfo(session, &info) == CKR_OK && LabelOfSlot(info.slotID, label);
}

// A configured C_Initialize fault answers before any module is loaded. If loading, looking up the
// function list or initialising the module fails, the module is unloaded again, so a later
// C_Initialize starts over.
CK_RV ShimInitialize(void* args) {
    const std::lock_guard lock(gMutex);
    const Config config = ReadConfig();
    CK_RV rv;
    if (Fault(config, "C_Initialize", rv)) {
        return rv;
    }
    const std::string module = Value(config, "module");
    gTarget = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!gTarget) {
        return CKR_GENERAL_ERROR;
    }
    auto getList = reinterpret_cast<CK_C_GetFunctionList>(::dlsym(gTarget, "C_GetFunctionList"));
    if (!getList || getList(&gNext) != CKR_OK) {
        ::dlclose(gTarget);
        gTarget = nullptr;
        return CKR_GENERAL_ERROR;
    }
    rv = gNext->C_Initialize(args);
    if (rv != CKR_OK) {
        ::dlclose(gTarget);
        gTarget = nullptr;
        gNext = nullptr;
    }
    return rv;
}

// Finalises and unloads the module whatever the module answers. Without a prior successful
// C_Initialize it answers CKR_CRYPTOKI_NOT_INITIALIZED.
CK_RV ShimFinalize(void* reserved) {
    const std::lock_guard lock(gMutex);
    if (!gNext) {
        return CKR_CRYPTOKI_NOT_INITIALIZED;
    }
    const CK_RV rv = gNext->C_Finalize(reserved);
    gNext = nullptr;
    ::dlclose(gTarget);
    gTarget = nullptr;
    return rv;
}

// fault.C_GetSlotList=0 reports zero slots with CKR_OK, and any other fault value is simply
// returned. Only a token-present listing honours the C_GetTokenInfo fault CKR_TOKEN_NOT_PRESENT,
// because no slot would qualify; a listing of all slots still reaches the module.
CK_RV ShimGetSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID* slots, CK_ULONG* count) {
    const Config config = ReadConfig();
    CK_RV rv;
    if (Fault(config, "C_GetSlotList", rv)) {
        if (rv == CKR_OK) {
            *count = 0;
        }
        return rv;
    }
    if (tokenPresent && Fault(config, "C_GetTokenInfo", rv) && rv == CKR_TOKEN_NOT_PRESENT) {
        *count = 0;
        return CKR_OK;
    }
    return gNext->C_GetSlotList(tokenPresent, slots, count);
}

// Starts from the module's slot info. With the token-absent fault it clears CKF_TOKEN_PRESENT and
// stops; otherwise it replaces the description when "slot_description.<label>" is set for the
// slot's token.
CK_RV ShimGetSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO* info) {
    const Config config = ReadConfig();
    CK_RV rv;
    if (Fault(config, "C_GetSlotInfo", rv)) {
        return rv;
    }
    rv = gNext->C_GetSlotInfo(slot, info);
    if (rv != CKR_OK) {
        return rv;
    }
    CK_RV tokenFault;
    if (Fault(config, "C_GetTokenInfo", tokenFault) && tokenFault == CKR_TOKEN_NOT_PRESENT) {
        info->flags &= ~CKF_TOKEN_PRESENT;
        return CKR_OK;
    }
    std::string label;
    // A slot whose token label cannot be read keeps the module's description.
    if (LabelOfSlot(slot, label)) {
        const std::string description = Value(config, "slot_description." + label);
        if (!description.empty()) {
            SetPadded(info->slotDescription, sizeof info->slotDescription, description);
        }
    }
    return CKR_OK;
}

// Forwards the call, then adjusts the answer in three ways: it overrides the serial number for the
// token's label, shows write protection when read-write opens are set to fail, and adds PIN flags
// from the failure counters in the state file. Flags are only added, never cleared.
CK_RV ShimGetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO* info) {
    const Config config = ReadConfig();
    CK_RV rv;
    if (Fault(config, "C_GetTokenInfo", rv)) {
        return rv;
    }
    rv = gNext->C_GetTokenInfo(slot, info);
    if (rv != CKR_OK) {
        return rv;
    }
    const std::string label = Trimmed(info->label, sizeof info->label);
    const std::string serial = Value(config, "serial." + label);
    if (!serial.empty()) {
        SetPadded(info->serialNumber, sizeof info->serialNumber, serial);
    }
    CK_RV openFault;
    if (Fault(config, "C_OpenSession", openFault)) {
        info->flags |= CKF_WRITE_PROTECTED;
    }
    const State state(config);
    // With a limit of n tries and f recorded failures: f >= n shows locked, f == n - 1 shows final
    // try plus count low, and any smaller f shows count low. For n = 3, one failure gives count
    // low, two give final try, three give locked; a limit of 0 or no failures adds nothing.
    const auto markTries = [&](const char* kind, const char* triesKey, CK_FLAGS low, CK_FLAGS finalTry,
                               CK_FLAGS locked) {
        const int tries = Number(config, triesKey);
        const int failures = state.Get(std::string(kind) + "." + label);
        if (tries <= 0 || failures <= 0) {
            return;
        }
        info->flags |= failures >= tries ? locked : (failures == tries - 1 ? finalTry | low : low);
    };
    markTries("user", "user_pin_tries", CKF_USER_PIN_COUNT_LOW, CKF_USER_PIN_FINAL_TRY, CKF_USER_PIN_LOCKED);
    markTries("so", "so_pin_tries", CKF_SO_PIN_COUNT_LOW, CKF_SO_PIN_FINAL_TRY, CKF_SO_PIN_LOCKED);
    return CKR_OK;
}

CK_RV ShimOpenSession(CK_SLOT_ID slot, CK_FLAGS flags, void* application, CK_NOTIFY notify,
                      CK_SESSION_HANDLE* session) {
    CK_RV rv;
    const Config config = ReadConfig();
    // Read-only opens always reach the module. A read-write open meets fault.C_OpenSession first
    // and read_write_refusal second; both values are parsed as hexadecimal.
    if ((flags & CKF_RW_SESSION) && Fault(config, "C_OpenSession", rv)) {
        return rv;
    }
    if (const std::string refusal = Value(config, "read_write_refusal"); !refusal.empty() && (flags & CKF_RW_SESSION)) {
        return std::strtoul(refusal.c_str(), nullptr, 16);
    }
    return gNext->C_OpenSession(slot, flags, application, notify, session);
}

// Sessions whose key operation was authenticated by a context-specific login since its Init.
std::map<CK_SESSION_HANDLE, bool> gKeyUseAuthenticated;

// A context-specific login of a configuration with always_authenticate: checked here, since the software token
// does not know that its keys ask for it.
CK_RV ContextSpecificLogin(const Config& config, State& state, CK_SESSION_HANDLE session, CK_UTF8CHAR* pin,
                           CK_ULONG pinLength) {
    // Every context-specific login is counted here, right or wrong, and saved before the PIN is
    // checked; ShimLogin has already counted it in "logins" as well.
    state.Set("context_logins", state.Get("context_logins") + 1);
    state.Save();
    const std::string expected = Value(config, "always_authenticate");
    // Compares the exact bytes with the configured text. A wrong PIN leaves the session's mark as
    // it was and does not touch the PIN failure counters.
    if (std::string(reinterpret_cast<const char*>(pin), pinLength) != expected) {
        return CKR_PIN_INCORRECT;
    }
    // Runs under gMutex, which ShimLogin holds; RunAuthenticatedKeyUse reads this mark and clears
    // it.
    gKeyUseAuthenticated[session] = true;
    return CKR_OK;
}

// Any non-empty always_authenticate value turns the behaviour on.
bool AlwaysAuthenticate(const Config& config) {
    return !Value(config, "always_authenticate").empty();
}

// Counts every login first, including ones that fail or are faulted. Under always_authenticate, a
// context-specific login is checked by the shim alone and never forwarded. Other logins get lock
// emulation per token label and user kind; a session whose label cannot be read is forwarded
// without it.
CK_RV ShimLogin(CK_SESSION_HANDLE session, CK_USER_TYPE userType, CK_UTF8CHAR* pin, CK_ULONG pinLength) {
    const std::lock_guard lock(gMutex);
    const Config config = ReadConfig();
    State state(config);
    state.Set("logins", state.Get("logins") + 1);
    state.Save();
    if (userType == CKU_CONTEXT_SPECIFIC && AlwaysAuthenticate(config)) {
        return ContextSpecificLogin(config, state, session, pin, pinLength);
    }
    CK_RV rv;
    if (Fault(config, "C_Login", rv)) {
        return rv;
    }
    std::string label;
    if (!LabelOfSession(session, label)) {
        return gNext->C_Login(session, userType, pin, pinLength);
    }
    const bool so = userType == CKU_SO;
    const std::string counter = (so ? "so." : "user.") + label;
    const int tries = Number(config, so ? "so_pin_tries" : "user_pin_tries");
    // A locked PIN answers CKR_PIN_LOCKED without forwarding, so even the right PIN fails; within
    // the shim only C_InitPIN clears a locked user counter.
    if (tries > 0 && state.Get(counter) >= tries) {
        return CKR_PIN_LOCKED;
    }
    rv = gNext->C_Login(session, userType, pin, pinLength);
    // Each wrong PIN raises the counter, and the try that reaches the limit already answers
    // CKR_PIN_LOCKED. With user_pin_tries=3, the first two wrong PINs answer CKR_PIN_INCORRECT and
    // the third answers CKR_PIN_LOCKED. Other errors leave the counter alone.
    if (rv == CKR_PIN_INCORRECT && tries > 0) {
        state.Set(counter, state.Get(counter) + 1);
        state.Save();
        return state.Get(counter) >= tries ? CKR_PIN_LOCKED : rv;
    }
    // A successful login clears that counter; the file is saved only when the value changes.
    if (rv == CKR_OK && state.Get(counter) != 0) {
        state.Set(counter, 0);
        state.Save();
    }
    return rv;
}

// Once the module accepts a new user PIN, the token's user failure counter goes back to 0, which
// unlocks it in the shim.
CK_RV ShimInitPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR* pin, CK_ULONG pinLength) {
    const std::lock_guard lock(gMutex);
    const Config config = ReadConfig();
    CK_RV rv;
    if (Fault(config, "C_InitPIN", rv)) {
        return rv;
    }
    rv = gNext->C_InitPIN(session, pin, pinLength);
    std::string label;
    if (rv == CKR_OK && LabelOfSession(session, label)) {
        State state(config);
        state.Set("user." + label, 0);
        state.Save();
    }
    return rv;
}

CK_RV ShimSetPIN(CK_SESSION_HANDLE session, CK_UTF8CHAR* oldPin, CK_ULONG oldLength, CK_UTF8CHAR* newPin,
                 CK_ULONG newLength) {
    CK_RV rv;
    // Forwarded without touching the failure counters.
    if (Fault(ReadConfig(), "C_SetPIN", rv)) {
        return rv;
    }
    return gNext->C_SetPIN(session, oldPin, oldLength, newPin, newLength);
}

// The number of this call of the function while a numbered fault or a block is set for it; 0 otherwise.
int CallNumber(const Config& config, const std::string& function) {
    // Counting happens only while fault_at or block_after is set for the function, so other calls
    // never write the state file. Numbers start at 1 and are kept under "calls.<function>";
    // without a state file every call counts as 1.
    if (Value(config, "fault_at." + function).empty() && Value(config, "block_after." + function).empty()) {
        return 0;
    }
    const std::lock_guard lock(gMutex);
    State state(config);
    const int number = state.Get("calls." + function) + 1;
    state.Set("calls." + function, number);
    state.Save();
    return number;
}

// Parses "<n>:<hex>", where atoi stops at the colon. With fault_at.C_FindObjects=2:30, the second
// counted call answers 0x30 and every other call forwards. An uncounted call (number 0) never
// faults.
bool NumberedFault(const Config& config, const std::string& function, int number, CK_RV& rv) {
    const std::string value = Value(config, "fault_at." + function);
    const std::size_t colon = value.find(':');
    if (number == 0 || colon == std::string::npos || std::atoi(value.c_str()) != number) {
        return false;
    }
    rv = std::strtoul(value.c_str() + colon + 1, nullptr, 16);
    return true;
}

// Runs after the module call, so the n-th call has already taken effect in the module when the
// process stops. Opening the FIFO for writing waits until the test opens its reading end. If the
// open fails, no line is sent but the block still happens.
void BlockAfter(const Config& config, const std::string& function, int number) {
    const std::string value = Value(config, "block_after." + function);
    if (number == 0 || value.empty() || std::atoi(value.c_str()) != number) {
        return;
    }
    const int fifo = ::open(Value(config, "block_fifo").c_str(), O_WRONLY | O_CLOEXEC);
    if (fifo >= 0) {
        const std::string line = "blocked " + function + " " + std::to_string(number) + "\n";
        if (::write(fifo, line.data(), line.size()) < 0) {
            // The test hears nothing and fails on its own time-out.
        }
        ::close(fifo);
    }
    // pause returns only after a signal handler has run, so the loop keeps the call from ever
    // returning.
    for (;;) {
        ::pause();
    }
}

// The remaining functions forward, or answer their fault.
#define QOCA_SHIM_FORWARD(name, params, args)                                                                          \
    CK_RV Shim_##name params {                                                                                         \
        const Config config = ReadConfig();                                                                            \
        const int number = CallNumber(config, #name);                                                                  \
        CK_RV rv;                                                                                                      \
        if (Fault(config, #name, rv) || NumberedFault(config, #name, number, rv)) {                                    \
            return rv;                                                                                                 \
        }                                                                                                              \
        rv = gNext->name args;                                                                                         \
        BlockAfter(config, #name, number);                                                                             \
        return rv;                                                                                                     \
    }

// Each generated Shim_<name> counts the call, checks the plain fault and then the numbered fault,
// forwards, and may block afterwards. Because counting comes before the fault checks, a faulted
// call still takes a number.
QOCA_SHIM_FORWARD(C_GetInfo, (CK_INFO * info), (info))
QOCA_SHIM_FORWARD(C_CloseSession, (CK_SESSION_HANDLE s), (s))
QOCA_SHIM_FORWARD(C_CloseAllSessions, (CK_SLOT_ID slot), (slot))
QOCA_SHIM_FORWARD(C_GetSessionInfo, (CK_SESSION_HANDLE s, CK_SESSION_INFO* info), (s, info))
QOCA_SHIM_FORWARD(C_Logout, (CK_SESSION_HANDLE s), (s))
CK_MECHANISM_TYPE HiddenMechanism(const Config& config) {
    const std::string value = Value(config, "hide_mechanism");
    return value.empty() ? CK_UNAVAILABLE_INFORMATION : std::strtoul(value.c_str(), nullptr, 16);
}

// Fetches the module's full list in two calls (size, then contents) and filters it, so the count
// the caller sees is of the filtered list. On input *count is the caller's buffer room; when that
// buffer is too small, the needed count is still written.
CK_RV ShimGetMechanismList(CK_SLOT_ID slot, CK_MECHANISM_TYPE* list, CK_ULONG* count) {
    const Config config = ReadConfig();
    CK_RV rv;
    if (Fault(config, "C_GetMechanismList", rv)) {
        return rv;
    }
    const CK_MECHANISM_TYPE hidden = HiddenMechanism(config);
    CK_ULONG all = 0;
    rv = gNext->C_GetMechanismList(slot, nullptr, &all);
    if (rv != CKR_OK) {
        return rv;
    }
    std::vector<CK_MECHANISM_TYPE> mechanisms(all);
    rv = gNext->C_GetMechanismList(slot, mechanisms.data(), &all);
    if (rv != CKR_OK) {
        return rv;
    }
    // The second call may report fewer entries than the first, so the vector is cut to that length
    // before the hidden type is removed.
    mechanisms.resize(all);
    std::erase(mechanisms, hidden);
    const CK_ULONG room = *count;
    *count = mechanisms.size();
    if (!list) {
        return CKR_OK;
    }
    if (room < mechanisms.size()) {
        return CKR_BUFFER_TOO_SMALL;
    }
    std::copy(mechanisms.begin(), mechanisms.end(), list);
    return CKR_OK;
}

// Clears the session's context-login mark at each SignInit and DecryptInit, so a login given for
// an earlier operation does not carry over.
void ResetKeyUse(CK_SESSION_HANDLE s) {
    const std::lock_guard lock(gMutex);
    gKeyUseAuthenticated[s] = false;
}

CK_RV ShimSignInit(CK_SESSION_HANDLE s, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key) {
    const Config config = ReadConfig();
    CK_RV rv;
    if (Fault(config, "C_SignInit", rv)) {
        return rv;
    }
    // A hidden mechanism is refused before the key-use mark is reset and before the module is
    // asked.
    if (mechanism && mechanism->mechanism == HiddenMechanism(config)) {
        return CKR_MECHANISM_INVALID;
    }
    ResetKeyUse(s);
    return gNext->C_SignInit(s, mechanism, key);
}

CK_RV ShimDecryptInit(CK_SESSION_HANDLE s, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key) {
    CK_RV rv;
    if (Fault(ReadConfig(), "C_DecryptInit", rv)) {
        return rv;
    }
    ResetKeyUse(s);
    return gNext->C_DecryptInit(s, mechanism, key);
}

// C_Sign and C_Decrypt: with always_authenticate, only after a context-specific login; the call that
// produces the output uses the login up.
template <typename Run>
CK_RV RunAuthenticatedKeyUse(const char* name, CK_SESSION_HANDLE s, bool producesOutput, Run run) {
    const Config config = ReadConfig();
    CK_RV rv;
    if (Fault(config, name, rv)) {
        return rv;
    }
    // Under always_authenticate, a session without a mark is refused before the module sees the
    // data. A size query (null output buffer) keeps the mark, so a query followed by the producing
    // call needs only one login. The producing call clears the mark even if the module then fails.
    if (AlwaysAuthenticate(config)) {
        const std::lock_guard lock(gMutex);
        // A session never seen before reads false through operator[], which also inserts it.
        if (!gKeyUseAuthenticated[s]) {
            return CKR_USER_NOT_LOGGED_IN;
        }
        if (producesOutput) {
            gKeyUseAuthenticated[s] = false;
        }
    }
    return run();
}

CK_RV ShimSign(CK_SESSION_HANDLE s, CK_BYTE* data, CK_ULONG length, CK_BYTE* signature, CK_ULONG* signatureLength) {
    return RunAuthenticatedKeyUse("C_Sign", s, signature != nullptr,
                                  [&] { return gNext->C_Sign(s, data, length, signature, signatureLength); });
}

CK_RV ShimDecrypt(CK_SESSION_HANDLE s, CK_BYTE* data, CK_ULONG length, CK_BYTE* out, CK_ULONG* outLength) {
    return RunAuthenticatedKeyUse("C_Decrypt", s, out != nullptr,
                                  [&] { return gNext->C_Decrypt(s, data, length, out, outLength); });
}

// With always_authenticate, private keys read CKA_ALWAYS_AUTHENTICATE true.
CK_RV ShimGetAttributeValue(CK_SESSION_HANDLE s, CK_OBJECT_HANDLE object, CK_ATTRIBUTE* templ, CK_ULONG count) {
    const Config config = ReadConfig();
    CK_RV rv;
    if (Fault(config, "C_GetAttributeValue", rv)) {
        return rv;
    }
    rv = gNext->C_GetAttributeValue(s, object, templ, count);
    // The attribute is patched only when the module answered CKR_OK or CKR_ATTRIBUTE_TYPE_INVALID;
    // either way, the module's return value is what the caller gets.
    if (!AlwaysAuthenticate(config) || (rv != CKR_OK && rv != CKR_ATTRIBUTE_TYPE_INVALID)) {
        return rv;
    }
    CK_OBJECT_CLASS objectClass = 0;
    CK_ATTRIBUTE classAttribute{CKA_CLASS, &objectClass, sizeof objectClass};
    // The class is read with a separate module call, so the patch works even when the caller did
    // not ask for CKA_CLASS. Objects other than private keys keep the module's answer.
    if (gNext->C_GetAttributeValue(s, object, &classAttribute, 1) != CKR_OK || objectClass != CKO_PRIVATE_KEY) {
        return rv;
    }
    for (CK_ULONG i = 0; i < count; ++i) {
        // Only entries with room for at least one CK_BBOOL are set; a size query with a null
        // pValue keeps the module's length.
        if (templ[i].type == CKA_ALWAYS_AUTHENTICATE && templ[i].pValue && templ[i].ulValueLen >= sizeof(CK_BBOOL)) {
            *static_cast<CK_BBOOL*>(templ[i].pValue) = CK_TRUE;
            templ[i].ulValueLen = sizeof(CK_BBOOL);
        }
    }
    return rv;
}

QOCA_SHIM_FORWARD(C_GetMechanismInfo, (CK_SLOT_ID slot, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* info),
                  (slot, type, info))
QOCA_SHIM_FORWARD(C_InitToken, (CK_SLOT_ID slot, CK_UTF8CHAR* pin, CK_ULONG length, CK_UTF8CHAR* label),
                  (slot, pin, length, label))
CK_RV ShimCreateObject(CK_SESSION_HANDLE session, CK_ATTRIBUTE* attributes, CK_ULONG count, CK_OBJECT_HANDLE* object) {
    const Config config = ReadConfig();
    const std::string record = Value(config, "record_templates");
    // Recording comes before counting and faults, so faulted calls are recorded too. Types are
    // written in hex without a prefix, and CKA_PRIVATE gets its own form only when its length is
    // that of a CK_BBOOL. For example, CKA_CLASS of 8 bytes, CKA_PRIVATE false and CKA_LABEL of 5
    // bytes give "0:8 private=0 3:5".
    if (!record.empty()) {
        std::ofstream out(record, std::ios::app);
        for (CK_ULONG i = 0; i < count; ++i) {
            out << (i ? " " : "");
            if (attributes[i].type == CKA_PRIVATE && attributes[i].ulValueLen == sizeof(CK_BBOOL)) {
                out << "private=" << (*static_cast<CK_BBOOL*>(attributes[i].pValue) ? 1 : 0);
            } else {
                out << std::hex << attributes[i].type << std::dec << ':' << attributes[i].ulValueLen;
            }
        }
        out << '\n';
    }
    // Same order as the generated forwarders: count, plain fault, numbered fault, module call,
    // then a possible block.
    const int number = CallNumber(config, "C_CreateObject");
    CK_RV rv;
    if (Fault(config, "C_CreateObject", rv) || NumberedFault(config, "C_CreateObject", number, rv)) {
        return rv;
    }
    rv = gNext->C_CreateObject(session, attributes, count, object);
    BlockAfter(config, "C_CreateObject", number);
    return rv;
}

QOCA_SHIM_FORWARD(C_DestroyObject, (CK_SESSION_HANDLE s, CK_OBJECT_HANDLE object), (s, object))
QOCA_SHIM_FORWARD(C_SetAttributeValue,
                  (CK_SESSION_HANDLE s, CK_OBJECT_HANDLE object, CK_ATTRIBUTE* templ, CK_ULONG count),
                  (s, object, templ, count))
QOCA_SHIM_FORWARD(C_FindObjectsInit, (CK_SESSION_HANDLE s, CK_ATTRIBUTE* templ, CK_ULONG count), (s, templ, count))
QOCA_SHIM_FORWARD(C_FindObjects, (CK_SESSION_HANDLE s, CK_OBJECT_HANDLE* objects, CK_ULONG max, CK_ULONG* count),
                  (s, objects, max, count))
QOCA_SHIM_FORWARD(C_FindObjectsFinal, (CK_SESSION_HANDLE s), (s))
QOCA_SHIM_FORWARD(C_DigestInit, (CK_SESSION_HANDLE s, CK_MECHANISM* mechanism), (s, mechanism))
QOCA_SHIM_FORWARD(C_Digest, (CK_SESSION_HANDLE s, CK_BYTE* data, CK_ULONG length, CK_BYTE* out, CK_ULONG* outLength),
                  (s, data, length, out, outLength))
QOCA_SHIM_FORWARD(C_GenerateKeyPair,
                  (CK_SESSION_HANDLE s, CK_MECHANISM* mechanism, CK_ATTRIBUTE* publicTemplate, CK_ULONG publicCount,
                   CK_ATTRIBUTE* privateTemplate, CK_ULONG privateCount, CK_OBJECT_HANDLE* publicKey,
                   CK_OBJECT_HANDLE* privateKey),
                  (s, mechanism, publicTemplate, publicCount, privateTemplate, privateCount, publicKey, privateKey))
QOCA_SHIM_FORWARD(C_GenerateRandom, (CK_SESSION_HANDLE s, CK_BYTE* data, CK_ULONG length), (s, data, length))
QOCA_SHIM_FORWARD(C_UnwrapKey,
                  (CK_SESSION_HANDLE s, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE unwrappingKey, CK_BYTE* wrapped,
                   CK_ULONG wrappedLength, CK_ATTRIBUTE* templ, CK_ULONG count, CK_OBJECT_HANDLE* key),
                  (s, mechanism, unwrappingKey, wrapped, wrappedLength, templ, count, key))

#undef QOCA_SHIM_FORWARD

CK_RV ShimNotSupported() {
    // Put into every table entry that the shim does not replace, whatever that entry's signature.
    return CKR_FUNCTION_NOT_SUPPORTED;
}

// The file of QOCA_P11SHIM_TIMES, kept open so that recording a call costs little beside the call; -1 without it.
int TimesFile() {
    // The static is initialised once, on first use, so the environment is read only then and
    // setting QOCA_P11SHIM_TIMES later has no effect. The file is opened for appending and stays
    // open.
    static const int file = [] {
        const char* name = std::getenv("QOCA_P11SHIM_TIMES");
        return name ? ::open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }();
    return file;
}

// Holds a string literal as a structural value, so a function name can serve as a template
// argument of Timed; N includes the terminating zero.
template <std::size_t N> struct FunctionName {
    constexpr FunctionName(const char (&name)[N]) { std::copy_n(name, N, text); }
    char text[N];
};

// A function-list entry that times the shim's function when QOCA_P11SHIM_TIMES is set.
template <FunctionName Name, auto Function> struct Timed;
// The partial specialisation takes the parameter types from the function pointer, so Call has
// exactly the wrapped function's signature and fits into its table entry.
template <FunctionName Name, typename... Args, CK_RV (*Function)(Args...)> struct Timed<Name, Function> {
    static CK_RV Call(Args... args) {
        // Without a times file the call passes straight through, with no clock reads.
        if (TimesFile() < 0) {
            return Function(args...);
        }
        // The measured time covers the whole shim function, including the configuration read and
        // the module call.
        const auto start = std::chrono::steady_clock::now();
        const CK_RV rv = Function(args...);
        const auto nanoseconds =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        char line[64];
        const int length =
            std::snprintf(line, sizeof line, "%s %lld\n", Name.text, static_cast<long long>(nanoseconds));
        if (::write(TimesFile(), line, static_cast<std::size_t>(length)) != length) {
            // A lost line only makes a benchmark's figure smaller; the call's answer stands.
        }
        return rv;
    }
};

} // namespace

// Builds the table on every call. First every entry from C_Initialize on, counted by the size of a
// function pointer, is pointed at ShimNotSupported; then the handled entries are set, each wrapped
// by Timed under its C name.
extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST** list) {
    if (!list) {
        return CKR_ARGUMENTS_BAD;
    }
    // Every entry the shim does not handle answers CKR_FUNCTION_NOT_SUPPORTED.
    auto** entries = reinterpret_cast<void (**)()>(&gShimList.C_Initialize);
    const std::size_t count = (sizeof gShimList - offsetof(CK_FUNCTION_LIST, C_Initialize)) / sizeof(void (*)());
    for (std::size_t i = 0; i < count; ++i) {
        entries[i] = reinterpret_cast<void (*)()>(&ShimNotSupported);
    }
    gShimList.version = {2, 40};
#define QOCA_SHIM_ENTRY(entry, function) gShimList.entry = Timed<#entry, function>::Call
    QOCA_SHIM_ENTRY(C_Initialize, ShimInitialize);
    QOCA_SHIM_ENTRY(C_Finalize, ShimFinalize);
    QOCA_SHIM_ENTRY(C_GetInfo, Shim_C_GetInfo);
    // This entry is set without a Timed wrapper and points back at this same function.
    gShimList.C_GetFunctionList = C_GetFunctionList;
    QOCA_SHIM_ENTRY(C_GetSlotList, ShimGetSlotList);
    QOCA_SHIM_ENTRY(C_GetSlotInfo, ShimGetSlotInfo);
    QOCA_SHIM_ENTRY(C_GetTokenInfo, ShimGetTokenInfo);
    QOCA_SHIM_ENTRY(C_GetMechanismList, ShimGetMechanismList);
    QOCA_SHIM_ENTRY(C_GetMechanismInfo, Shim_C_GetMechanismInfo);
    QOCA_SHIM_ENTRY(C_InitToken, Shim_C_InitToken);
    QOCA_SHIM_ENTRY(C_InitPIN, ShimInitPIN);
    QOCA_SHIM_ENTRY(C_SetPIN, ShimSetPIN);
    QOCA_SHIM_ENTRY(C_OpenSession, ShimOpenSession);
    QOCA_SHIM_ENTRY(C_CloseSession, Shim_C_CloseSession);
    QOCA_SHIM_ENTRY(C_CloseAllSessions, Shim_C_CloseAllSessions);
    QOCA_SHIM_ENTRY(C_GetSessionInfo, Shim_C_GetSessionInfo);
    QOCA_SHIM_ENTRY(C_Login, ShimLogin);
    QOCA_SHIM_ENTRY(C_Logout, Shim_C_Logout);
    QOCA_SHIM_ENTRY(C_CreateObject, ShimCreateObject);
    QOCA_SHIM_ENTRY(C_DestroyObject, Shim_C_DestroyObject);
    QOCA_SHIM_ENTRY(C_GetAttributeValue, ShimGetAttributeValue);
    QOCA_SHIM_ENTRY(C_SetAttributeValue, Shim_C_SetAttributeValue);
    QOCA_SHIM_ENTRY(C_FindObjectsInit, Shim_C_FindObjectsInit);
    QOCA_SHIM_ENTRY(C_FindObjects, Shim_C_FindObjects);
    QOCA_SHIM_ENTRY(C_FindObjectsFinal, Shim_C_FindObjectsFinal);
    QOCA_SHIM_ENTRY(C_SignInit, ShimSignInit);
    QOCA_SHIM_ENTRY(C_Sign, ShimSign);
    QOCA_SHIM_ENTRY(C_DecryptInit, ShimDecryptInit);
    QOCA_SHIM_ENTRY(C_Decrypt, ShimDecrypt);
    QOCA_SHIM_ENTRY(C_DigestInit, Shim_C_DigestInit);
    QOCA_SHIM_ENTRY(C_Digest, Shim_C_Digest);
    QOCA_SHIM_ENTRY(C_GenerateKeyPair, Shim_C_GenerateKeyPair);
    QOCA_SHIM_ENTRY(C_GenerateRandom, Shim_C_GenerateRandom);
    QOCA_SHIM_ENTRY(C_UnwrapKey, Shim_C_UnwrapKey);
#undef QOCA_SHIM_ENTRY
    *list = &gShimList;
    return CKR_OK;
}
